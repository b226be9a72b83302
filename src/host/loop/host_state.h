#pragma once
// The host layer's state as a whole.

namespace host {

// Back to program start (tests): a blank screen, no exit hook (and its
// run-once guard cleared), and the real clock, keyboard, FOSSIL driver and
// DOS interrupts in place of any test double.
void ResetHostState();

}  // namespace host
