#include "screen/console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "host/sysop/speaker.h"
#include "pc/screen.h"

namespace screen {

std::uint8_t TextAttribute = 3;

namespace {

pc::TextScreen& S() { return pc::Screen(); }

int Width() { return S().windowRight - S().windowLeft + 1; }
int Height() { return S().windowBottom - S().windowTop + 1; }

// The four low bytes of x moved to the even bytes of the word.
std::uint64_t SpreadBytes(std::uint64_t x) {
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  return (x | x << 8) & 0x00FF00FF00FF00FFull;
}

// Cells of one row from characters in one colour. Where a cell's two bytes,
// character then attribute, read as a little-endian word, eight cells are
// made at a time as two words.
void PutCells(pc::Cell* cells, const std::uint8_t* text, std::size_t count, std::uint8_t attribute) {
  static_assert(sizeof(pc::Cell) == 2 && offsetof(pc::Cell, ch) == 0 && offsetof(pc::Cell, attr) == 1);
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t attributes = 0x0100010001000100ull * attribute;
    for (std::uint64_t chars; i + 8 <= count; i += 8) {
      std::memcpy(&chars, text + i, sizeof chars);
      const std::uint64_t words[2] = {SpreadBytes(chars & 0xFFFFFFFFull) | attributes,
                                      SpreadBytes(chars >> 32) | attributes};
      std::memcpy(cells + i, words, sizeof words);
    }
  }
  for (; i < count; ++i) cells[i] = {text[i], attribute};
}

void BlankRow(int row, int fromColumn, int toColumn) {
  static const std::array<std::uint8_t, pc::kScreenColumns> kBlanks = [] {
    std::array<std::uint8_t, pc::kScreenColumns> blanks{};
    blanks.fill(' ');
    return blanks;
  }();
  PutCells(S().cells[row - 1] + fromColumn - 1, kBlanks.data(), static_cast<std::size_t>(toColumn - fromColumn + 1),
           TextAttribute);
}

// Whole rows move up, by count rows: one block when the window is as wide
// as the screen, else the window's part of each row; the rows that come in
// at the bottom are blank.
void ScrollWindowUp(int count = 1) {
  pc::TextScreen& s = S();
  const int kept = std::max(0, Height() - count);
  const int from = s.windowBottom + 1 - kept;  // the first row kept
  if (s.windowLeft == 1 && s.windowRight == pc::kScreenColumns) {
    std::copy(s.cells[from - 1], s.cells[from - 1 + kept], s.cells[s.windowTop - 1]);
  } else {
    for (int row = 0; row < kept; ++row)
      std::copy(s.cells[from - 1 + row] + s.windowLeft - 1, s.cells[from - 1 + row] + s.windowRight,
                s.cells[s.windowTop - 1 + row] + s.windowLeft - 1);
  }
  for (int row = s.windowTop + kept; row <= s.windowBottom; ++row) BlankRow(row, s.windowLeft, s.windowRight);
}

void LineFeed() {
  pc::TextScreen& s = S();
  if (s.cursorRow < s.windowBottom)
    ++s.cursorRow;
  else
    ScrollWindowUp();
}

// The characters ConsolePutChar acts on instead of drawing them.
bool ActsOn(std::uint8_t ch) {
  return ch < 14 && ((1u << ch) & ((1u << 7) | (1u << 8) | (1u << 10) | (1u << 13))) != 0;
}

// How many of the first characters, at most limit, ConsolePutChar just draws.
// Eight at a time first, while none of them is below 14 (so none is one it
// acts on): the test for a byte below n in a word, for n up to 128.
std::size_t DrawnRun(const std::uint8_t* text, std::size_t limit) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
  std::size_t count = 0;
  for (std::uint64_t word; count + 8 <= limit; count += 8) {
    std::memcpy(&word, text + count, sizeof word);
    if (((word - 14 * kOnes) & ~word & kHighBits) != 0) break;
  }
  while (count < limit && !ActsOn(text[count])) ++count;
  return count;
}

std::size_t LineFeedsIn(const std::uint8_t* text, std::size_t size) {
  std::size_t count = 0;
  for (const void* at; (at = std::memchr(text, '\n', size)) != nullptr; ++count) {
    const std::size_t skipped = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - text) + 1;
    text += skipped;
    size -= skipped;
  }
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
  pc::TextScreen& s = S();
  switch (ch) {
    case 7: host::sysop::Beep(); return;
    case 8:
      if (s.cursorColumn > s.windowLeft) --s.cursorColumn;
      return;
    case 10: LineFeed(); return;
    case 13: s.cursorColumn = s.windowLeft; return;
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
  pc::TextScreen& s = S();
  int scrolledAhead = 0;
  const auto lineFeed = [&](const std::uint8_t* rest, std::size_t restSize) {
    if (s.cursorRow < s.windowBottom) {
      ++s.cursorRow;
    } else if (scrolledAhead > 0) {
      --scrolledAhead;
    } else {
      scrolledAhead = static_cast<int>(LineFeedsIn(rest, restSize));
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
    if (row >= s.windowTop) PutCells(s.cells[row - 1] + s.cursorColumn - 1, text - 1, count, TextAttribute);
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
  pc::TextScreen& s = S();
  s.windowLeft = left;
  s.windowTop = top;
  s.windowRight = right;
  s.windowBottom = bottom;
  s.cursorColumn = left;
  s.cursorRow = top;
}

}  // namespace screen
