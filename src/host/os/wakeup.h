#pragma once
// Signals wake the idle wait through a pipe: a handler writes one byte to it,
// and the idle wait polls its read end, so a signal that comes just before
// the wait goes to sleep still ends that sleep.
namespace host::os {

// Creates the pipe once; the signal installers call it before they install
// their handlers.
void PrepareWakeup();

// Wakes the idle wait (or ends its next sleep at once); async-signal-safe,
// for the signal handlers.
void WakeIdleWait();

// The pipe's read end for poll(), or -1 before PrepareWakeup.
int WakeupDescriptor();

// Empties the pipe once the wait has woken.
void DrainWakeup();

}  // namespace host::os
