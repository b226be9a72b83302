#pragma once
// The one place the program sleeps: poll() on the open lines (and the local
// keyboard), writing queued line output whenever a line can take it.

namespace host {

// Waits at most the given milliseconds. With wakeOnInput it returns as soon
// as a line or the local keyboard has input (or was closed); otherwise it
// waits the whole time. Returns whether it woke for input.
bool WaitOnLines(unsigned milliseconds, bool wakeOnInput);

// The idle wait: the screen is rendered, then WaitOnLines wakes on input
// within the given milliseconds.
void IdleWait(unsigned milliseconds);

}  // namespace host
