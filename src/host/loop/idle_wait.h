#pragma once
// The one place the program sleeps: poll() on the open lines, the local
// keyboard and the signal wake-up, writing queued line output whenever a line
// can take it.
#include <cstdint>

namespace host::loop {

// Waits the given milliseconds (on a test clock, as that clock says); the
// screen is rendered first and the lines keep draining while it waits.
void Delay(unsigned milliseconds);

// The idle wait: the screen is rendered, then it sleeps until something
// happens (a local key, bytes or a hang-up on a line, a signal, room for
// queued output) or something is due (the door's moment below, the end of
// the wait that tells the sysop's ESC from an Alt key, a look at a carrier
// that can only be asked for, the end of a line's stall bound, the deadline
// below), and at most the given milliseconds. With nothing due it sleeps
// until something happens. It sleeps once: whatever woke it, it returns.
void IdleWait();
void IdleWait(unsigned milliseconds);

// The door's own next moment due (the minutes left changing, the inactivity
// limit running out), in milliseconds from the clock reading its caller has
// just taken: the next idle call sleeps no longer. The idle call takes it, so
// a call it was not given for sleeps until something else is due.
void WakeWithin(std::int64_t milliseconds);

// While a line refuses output: the screen is rendered, then it sleeps until
// a line with queued output can take some, a local key or a signal comes, or
// something is due (as for the idle wait). Input on a line does not end it,
// so a caller who sends but reads nothing cannot make it spin.
void WaitForLineRoom();

// The deadline of the wait that the idle calls serve, when that wait ends
// before anything the idle wait knows of: until cleared, an idle call returns
// by then (at once, once it has passed).
void SetIdleDeadline(unsigned millisecondsFromNow);
void ClearIdleDeadline();

// The moments an idle wait may not sleep past, in milliseconds from now; -1
// where there is none.
struct IdleDue {
  int doorDueMs = -1;         // the door's own moment (WakeWithin)
  int keySequenceMs = -1;     // the end of the wait that tells ESC from an Alt key
  bool carrierToAsk = false;  // an open line whose carrier can only be asked for
  int lineStallMs = -1;       // the end of the bound of a line that takes no output
  int waitDeadlineMs = -1;    // the deadline of the wait the idle call serves
};

// How long the idle wait may sleep: until the earliest of them, a carrier
// that must be asked for being asked every 250 ms; -1 (until something
// happens) when none is due.
int IdleSleepMs(const IdleDue& due);

}  // namespace host::loop
