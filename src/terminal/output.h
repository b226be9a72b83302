#pragma once
// Door output (skorpad/output.h), and the redraws of the caller's screen.
#include "skorpad/output.h"

namespace terminal {

// Sends the caller the local output window as it stands: its cells with
// their colours, the cursor position that ESC [ s saved, the cursor and the
// current colour, so that the caller's screen is the local one again.
void ModemRedrawScreen();

// Ctrl-L just read at the command prompt or in a field: from the caller, its
// screen is drawn anew from the local one (a screen that got out of step);
// from the sysop, nothing.
void RedrawForCallersCtrlL();

}  // namespace terminal
