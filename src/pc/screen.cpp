#include "pc/screen.h"

namespace pc {

TextScreen& Screen() {
  static TextScreen screen;
  return screen;
}

void ResetScreen() { Screen() = TextScreen{}; }

void SetCursorShape(std::uint8_t startLine, std::uint8_t /*endLine*/) {
  // A start line with bit 5 set (as FFh has) hides the cursor on a PC; the
  // terminal shows its own cursor shape otherwise.
  Screen().cursorVisible = (startLine & 0x20) == 0;
}

}  // namespace pc
