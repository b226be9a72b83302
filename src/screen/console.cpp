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

// Whole rows move up: one block when the window is as wide as the screen,
// else the window's part of each row.
void ScrollWindowUp() {
  host::TextScreen& s = S();
  if (s.windowLeft == 1 && s.windowRight == host::kScreenColumns) {
    std::copy(s.cells[s.windowTop], s.cells[s.windowBottom], s.cells[s.windowTop - 1]);
  } else {
    for (int row = s.windowTop; row < s.windowBottom; ++row)
      std::copy(s.cells[row] + s.windowLeft - 1, s.cells[row] + s.windowRight, s.cells[row - 1] + s.windowLeft - 1);
  }
  BlankRow(s.windowBottom, s.windowLeft, s.windowRight);
}

void LineFeed() {
  host::TextScreen& s = S();
  if (s.cursorRow < s.windowBottom)
    ++s.cursorRow;
  else
    ScrollWindowUp();
}

// The characters ConsolePutChar acts on instead of drawing them.
bool ActsOn(std::uint8_t ch) { return ch == 7 || ch == 8 || ch == 10 || ch == 13; }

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

void ConsoleWriteText(const std::uint8_t* text, std::size_t size) {
  host::TextScreen& s = S();
  while (size > 0) {
    if (ActsOn(*text)) {
      ConsolePutChar(*text++);
      --size;
      continue;
    }
    const std::size_t room = static_cast<std::size_t>(s.windowRight - s.cursorColumn + 1);
    std::size_t count = 0;
    host::Cell* cell = s.cells[s.cursorRow - 1] + s.cursorColumn - 1;
    while (count < room && count < size && !ActsOn(text[count])) {
      cell[count] = {text[count], TextAttribute};
      ++count;
    }
    text += count;
    size -= count;
    if (count < room) {
      s.cursorColumn += static_cast<int>(count);
    } else {
      s.cursorColumn = s.windowLeft;
      LineFeed();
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
