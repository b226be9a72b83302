// The local ANSI interpreter on any byte stream, inside a random output
// window: the cursor never leaves the window and nothing outside it changes;
// the stream written whole draws what it draws byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_check.h"
#include "pc/screen.h"
#include "screen/ansi.h"
#include "screen/console.h"

namespace {

using fuzz::Require;

// A window inside the screen from two bytes per axis: the first picks the
// near edge, the second how far the far edge lies from it.
void SetRandomWindow(const std::uint8_t* b) {
  const int left = 1 + b[0] % pc::kScreenColumns;
  const int right = left + b[1] % (pc::kScreenColumns - left + 1);
  const int top = 1 + b[2] % pc::kScreenRows;
  const int bottom = top + b[3] % (pc::kScreenRows - top + 1);
  screen::ConsoleSetWindow(left, top, right, bottom);
}

// Every cell gets a mark of its own, so a write anywhere shows.
void MarkScreen() {
  pc::TextScreen& s = pc::Screen();
  for (int r = 0; r < pc::kScreenRows; ++r)
    for (int c = 0; c < pc::kScreenColumns; ++c)
      s.cells[r][c] = {static_cast<std::uint8_t>(r * pc::kScreenColumns + c), 0x5A};
}

bool InsideWindow(const pc::TextScreen& s, int column, int row) {
  return column >= s.windowLeft && column <= s.windowRight && row >= s.windowTop && row <= s.windowBottom;
}

void CheckCursor() {
  const pc::TextScreen& s = pc::Screen();
  Require(InsideWindow(s, s.cursorColumn, s.cursorRow), "the cursor stays inside the window");
  Require(screen::ConsoleWhereX() >= 1 && screen::ConsoleWhereX() <= s.windowRight - s.windowLeft + 1 &&
              screen::ConsoleWhereY() >= 1 && screen::ConsoleWhereY() <= s.windowBottom - s.windowTop + 1,
          "the window-relative cursor lies in the window");
}

void CheckOutsideUntouched(const pc::TextScreen& before) {
  const pc::TextScreen& s = pc::Screen();
  for (int r = 1; r <= pc::kScreenRows; ++r)
    for (int c = 1; c <= pc::kScreenColumns; ++c)
      if (!InsideWindow(s, c, r))
        Require(std::memcmp(&s.cells[r - 1][c - 1], &before.cells[r - 1][c - 1], sizeof(pc::Cell)) == 0,
                "cells outside the window stay as they were");
}

}  // namespace

// The first byte chooses the full screen (bit 0 clear) or the window of the
// next four bytes; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const auto start = [&] {
    pc::ResetScreen();
    screen::AnsiInit();
    MarkScreen();
    if (data[0] & 1) SetRandomWindow(data + 1);
  };
  start();
  const pc::TextScreen before = pc::Screen();
  for (std::size_t i = 5; i < size; ++i) {
    screen::AnsiPutChar(data[i]);
    CheckCursor();
  }
  CheckOutsideUntouched(before);
  const pc::TextScreen byteByByte = pc::Screen();
  const std::uint8_t attributeByByte = screen::TextAttribute;
  start();
  screen::AnsiWrite(std::string_view(reinterpret_cast<const char*>(data + 5), size - 5));
  const pc::TextScreen& whole = pc::Screen();
  Require(std::memcmp(whole.cells, byteByByte.cells, sizeof whole.cells) == 0 &&
              whole.cursorColumn == byteByByte.cursorColumn && whole.cursorRow == byteByByte.cursorRow &&
              screen::TextAttribute == attributeByByte,
          "the stream written whole draws what it draws byte by byte");
  return 0;
}
