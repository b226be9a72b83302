#pragma once
// A copy of what the local console shows, taken before something borrows the
// screen (the sysop's chat) and put back when it is done.
#include <cstdint>

#include "pc/screen.h"
#include "screen/ansi.h"

namespace screen {

struct ConsoleCopy {
  pc::TextScreen screen;
  std::uint8_t attribute = 0;
  AnsiInterpreter ansi;
};

ConsoleCopy CopyConsole();

// Puts back the cells of the output window (so a status bar outside it stays
// as it is now), the cursor, the current colour and the interpreter's state.
void RestoreConsole(const ConsoleCopy& copy);

}  // namespace screen
