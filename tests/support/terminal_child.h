#pragma once
// Console scenarios that need a real terminal run in a child: this test
// binary started again on a pseudo-terminal, running only TerminalChild.Run,
// which plays the scenario named in its environment.
#include <string>

#include "pc/screen.h"
#include "support/pty_process.h"

namespace terminal_child {

// Options that start the scenario in a child; more can be added.
testing_support::PtyOptions Options(const std::string& scenario);

// The screen the drawing scenarios show: box characters, control-range
// glyphs, cells holding escape sequences, every colour, a status bar.
void FillTestScreen(pc::TextScreen& screen);

// Text of a cell range, for placing bytes on the test screens.
void PutText(pc::TextScreen& screen, int column, int row, const std::string& text, std::uint8_t attr);

}  // namespace terminal_child
