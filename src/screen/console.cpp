#include "screen/console.h"

#include <algorithm>

#include "host/screen.h"
#include "host/speaker.h"

namespace screen {

std::uint8_t TextAttribute = 3;

namespace {

host::TextScreen& S() { return host::Screen(); }

int Width() { return S().windowRight - S().windowLeft + 1; }
int Height() { return S().windowBottom - S().windowTop + 1; }

void BlankRow(int row, int fromColumn, int toColumn) {
  host::Cell* cells = S().cells[row - 1];
  std::fill(cells + fromColumn - 1, cells + toColumn, host::Cell{' ', TextAttribute});
}

// Whole rows move up, by count rows: one block when the window is as wide
// as the screen, else the window's part of each row; the rows that come in
// at the bottom are blank.
void ScrollWindowUp(int count = 1) {
  host::TextScreen& s = S();
  const int kept = std::max(0, Height() - count);
  const int from = s.windowBottom + 1 - kept;  // the first row kept
  if (s.windowLeft == 1 && s.windowRight == host::kScreenColumns) {
    std::copy(s.cells[from - 1], s.cells[from - 1 + kept], s.cells[s.windowTop - 1]);
  } else {
    for (int row = 0; row < kept; ++row)
      std::copy(s.cells[from - 1 + row] + s.windowLeft - 1, s.cells[from - 1 + row] + s.windowRight,
                s.cells[s.windowTop - 1 + row] + s.windowLeft - 1);
  }
  for (int row = s.windowTop + kept; row <= s.windowBottom; ++row) BlankRow(row, s.windowLeft, s.windowRight);
}

void LineFeed() {
  host::TextScreen& s = S();
  if (s.cursorRow < s.windowBottom)
    ++s.cursorRow;
  else
    ScrollWindowUp();
}

// The characters ConsolePutChar acts on instead of drawing them.
bool ActsOn(std::uint8_t ch) { return ch < 14 && ((1u << ch) & ((1u << 7) | (1u << 8) | (1u << 10) | (1u << 13))) != 0; }

// How many of the first characters, at most limit, ConsolePutChar just draws.
std::size_t DrawnRun(const std::uint8_t* text, std::size_t limit) {
  std::size_t count = 0;
  while (count < limit && !ActsOn(text[count])) ++count;
  return count;
}

}  // namespace

int ConsoleWindowWidth() { return Width(); }

int ConsoleWhereX() { return S().cursorColumn - S().windowLeft + 1; }
int ConsoleWhereY() { return S().cursorRow - S().windowTop + 1; }

void ConsoleGotoXY(int column, int row) {
  if (column < 1 || row < 1 || column > Width() || row > Height()) return;
  S().cursorColumn = S().windowLeft + column - 1;
  S().cursorRow = S().windowTop + row - 1;
}

void ConsoleClearWindow() {
  for (int row = S().windowTop; row <= S().windowBottom; ++row) BlankRow(row, S().windowLeft, S().windowRight);
  S().cursorColumn = S().windowLeft;
  S().cursorRow = S().windowTop;
}

void ConsoleClearToEol() { BlankRow(S().cursorRow, S().cursorColumn, S().windowRight); }

void ConsolePutChar(std::uint8_t ch) {
  host::TextScreen& s = S();
  switch (ch) {
    case 7:
      host::Beep();
      return;
    case 8:
      if (s.cursorColumn > s.windowLeft) --s.cursorColumn;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      s.cursorColumn = s.windowLeft;
      return;
    default:
      s.cells[s.cursorRow - 1][s.cursorColumn - 1] = {ch, TextAttribute};
      if (s.cursorColumn < s.windowRight) {
        ++s.cursorColumn;
      } else {
        s.cursorColumn = s.windowLeft;
        LineFeed();
      }
  }
}

// Line feeds at the bottom of the window scroll it; the first one of a text
// also makes the scrolls of the line feeds after it, which each scroll as
// well, in one move. Until they come, the text is drawn that many rows
// higher, where those scrolls would take it; rows above the window are gone.
void ConsoleWriteText(const std::uint8_t* text, std::size_t size) {
  host::TextScreen& s = S();
  int scrolledAhead = 0;
  const auto lineFeed = [&](const std::uint8_t* rest, std::size_t restSize) {
    if (s.cursorRow < s.windowBottom) {
      ++s.cursorRow;
    } else if (scrolledAhead > 0) {
      --scrolledAhead;
    } else {
      scrolledAhead = static_cast<int>(std::count(rest, rest + restSize, '\n'));
      ScrollWindowUp(1 + scrolledAhead);
    }
  };
  while (size > 0) {
    const std::uint8_t ch = *text++;
    --size;
    if (ch == '\n') {
      lineFeed(text, size);
      continue;
    }
    if (ActsOn(ch)) {
      ConsolePutChar(ch);
      continue;
    }
    const std::size_t room = static_cast<std::size_t>(s.windowRight - s.cursorColumn + 1);
    const std::size_t count = 1 + DrawnRun(text, std::min(room - 1, size));
    const int row = s.cursorRow - scrolledAhead;
    if (row >= s.windowTop) {
      host::Cell* cell = s.cells[row - 1] + s.cursorColumn - 1;
      const std::uint8_t attribute = TextAttribute;
      for (std::size_t i = 0; i < count; ++i) cell[i] = {text[i - 1], attribute};
    }
    text += count - 1;
    size -= count - 1;
    if (count < room) {
      s.cursorColumn += static_cast<int>(count);
    } else {
      s.cursorColumn = s.windowLeft;
      lineFeed(text, size);
    }
  }
}

void ConsoleSetForeground(std::uint8_t value) {
  if (value >= 16) value = static_cast<std::uint8_t>((value % 16) + 128);
  TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0x70) | value);
}

void ConsoleSetBackground(std::uint8_t value) {
  TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0x8F) | ((value % 8) * 16));
}

void ConsoleSetWindow(int left, int top, int right, int bottom) {
  host::TextScreen& s = S();
  s.windowLeft = left;
  s.windowTop = top;
  s.windowRight = right;
  s.windowBottom = bottom;
  s.cursorColumn = left;
  s.cursorRow = top;
}

}  // namespace screen
