#include "host/screen.h"

namespace host {

TextScreen& Screen() {
  static TextScreen screen;
  return screen;
}

void ResetScreen() { Screen() = TextScreen{}; }

void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  // Start line with bit 5 set (as FFh has) hides the cursor on a PC.
  Screen().cursorVisible = !((startLine & 0x20) != 0 && endLine == 0xFF);
}

}  // namespace host
