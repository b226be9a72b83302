#pragma once
// The host layer's state as a whole.

namespace host::loop {

// Back to program start (tests), every room's state whole: a blank screen;
// the real clock; the exit path without hook or noted signals; the door log
// without file, reason or pending report; no open or named line and the real
// FOSSIL driver; the console undecided with nothing waiting; the keyboard
// real and empty; the idle wait without deadline and the real DOS
// interrupts.
void ResetHostState();

}  // namespace host::loop
