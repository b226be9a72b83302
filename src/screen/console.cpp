#include "screen/console.h"

#include "host/screen.h"
#include "host/speaker.h"

namespace screen {

std::uint8_t TextAttribute = 3;

namespace {

host::TextScreen& S() { return host::Screen(); }

int Width() { return S().windowRight - S().windowLeft + 1; }
int Height() { return S().windowBottom - S().windowTop + 1; }

void BlankRow(int row, int fromColumn, int toColumn) {
  for (int c = fromColumn; c <= toColumn; ++c) S().cells[row - 1][c - 1] = {' ', TextAttribute};
}

void ScrollWindowUp() {
  host::TextScreen& s = S();
  for (int row = s.windowTop; row < s.windowBottom; ++row)
    for (int c = s.windowLeft; c <= s.windowRight; ++c) s.cells[row - 1][c - 1] = s.cells[row][c - 1];
  BlankRow(s.windowBottom, s.windowLeft, s.windowRight);
}

void LineFeed() {
  host::TextScreen& s = S();
  if (s.cursorRow < s.windowBottom)
    ++s.cursorRow;
  else
    ScrollWindowUp();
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
