#pragma once
// The ncurses side of the local console: draws the emulated screen on the
// sysop's terminal. ncurses composes each update in memory and the whole
// update goes to the terminal in one write, so the sysop never sees a half
// drawn screen and the caller's bytes never reach the terminal raw.
#include "pc/screen.h"

namespace host::sysop {

// Starts ncurses for the terminal on standard output; false when no
// terminal description fits (nothing is drawn then).
bool RendererStart();
bool RendererRunning();

// Draws what changed since the last draw (nothing at all when nothing did),
// the cursor at its cell or hidden, and rings the bell when asked. False when
// the terminal could not be written.
bool RendererDraw(const pc::TextScreen& screen, bool ringBell);

// The terminal changed its size: the next draw repaints everything.
void RendererResized();

// Ends ncurses (leaves the alternate screen, shows the cursor) and writes
// what that takes.
void RendererStop();

// The terminal's description has a meta key (km): Meta may set the top bit
// of the key's byte. False while ncurses is not running.
bool RendererTerminalHasMetaKey();

// Terminal capabilities that put it back (leave the alternate screen,
// normal cursor, plain colours), for the fatal-signal path.
const char* RendererRestoreSequence();

// Write calls the last draw took: 0 when nothing had changed, otherwise 1
// (more only when the terminal took a write in parts).
int RendererLastWrites();

}  // namespace host::sysop
