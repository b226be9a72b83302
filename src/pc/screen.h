#pragma once
// The emulated PC colour text screen: 80 x 25 cells of (code page 437 byte,
// attribute), the output window, the cursor and its shape. Everything drawn
// locally goes into it; the renderer shows it on a real terminal.
#include <cstdint>

namespace pc {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
};

// A cell that shows as a cleared screen does: a blank glyph (space, NUL or
// 255) on a black background, whatever its foreground.
inline bool ShowsCleared(const Cell& cell) {
  const bool blankGlyph = cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
  return blankGlyph && (cell.attr & 0xF0) == 0;
}

struct TextScreen {
  Cell cells[kScreenRows][kScreenColumns];
  // Output window, absolute and inclusive, counted from 1.
  int windowLeft = 1, windowTop = 1, windowRight = kScreenColumns, windowBottom = kScreenRows;
  // Cursor, absolute, counted from 1.
  int cursorColumn = 1, cursorRow = 1;
  bool cursorVisible = true;
};

// The one screen of the program.
TextScreen& Screen();

// Puts the screen back to its start state (blank cells, full window, cursor
// home, visible). For tests and program start.
void ResetScreen();

// The video BIOS cursor shape: start and end scan line; FFh FFh hides it.
void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);

}  // namespace pc
