#pragma once
// The local console operations with the current colour, on the emulated
// screen. Positions are counted from 1 and relative to the output window.
#include <cstddef>
#include <cstdint>

namespace screen {

// The current colour of the local console: bits 0-3 foreground, 4-6
// background, 7 blink.
extern std::uint8_t TextAttribute;

// Puts TextAttribute back to its value at construction when it goes out of
// scope, so a drawing that changes colours leaves the current colour alone.
class SavedTextAttribute {
 public:
  SavedTextAttribute() : saved_(TextAttribute) {}
  ~SavedTextAttribute() { TextAttribute = saved_; }
  SavedTextAttribute(const SavedTextAttribute&) = delete;
  SavedTextAttribute& operator=(const SavedTextAttribute&) = delete;

 private:
  std::uint8_t saved_;
};

int ConsoleWhereX();
int ConsoleWhereY();
// Does nothing when a value is 0 or lies beyond the window.
void ConsoleGotoXY(int column, int row);
void ConsoleClearWindow();
void ConsoleClearToEol();
void ConsolePutChar(std::uint8_t ch);
// The characters one after the other as ConsolePutChar takes them, the runs
// between BEL, BS, LF and CR drawn row by row.
void ConsoleWriteText(const std::uint8_t* text, std::size_t size);
void ConsoleSetForeground(std::uint8_t value);
void ConsoleSetBackground(std::uint8_t value);

// Width of the output window in columns.
int ConsoleWindowWidth();

// Sets the output window, absolute and inclusive; the cursor goes to the
// window's top left corner.
void ConsoleSetWindow(int left, int top, int right, int bottom);

}  // namespace screen
