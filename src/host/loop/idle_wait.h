#pragma once
// The one place the program sleeps: poll() on the open lines, the local
// keyboard and the signal wake-up, writing queued line output whenever a line
// can take it.

namespace host {

// Waits at most the given milliseconds. With wakeOnInput it returns as soon
// as a line or the local keyboard has input (or was closed) or a signal came;
// otherwise it waits the whole time, unless a hang-up or termination signal
// has been noted. Returns whether it woke for input.
bool WaitOnLines(unsigned milliseconds, bool wakeOnInput);

// Waits the given milliseconds (on a test clock, as that clock says); the
// screen is rendered first and the lines keep draining while it waits.
void Delay(unsigned milliseconds);

// The idle wait: the screen is rendered, then it sleeps until something
// happens (a local key, bytes or a hang-up on a line, a signal) or something
// is due (the next whole second of the time of day, the end of the wait that
// tells the sysop's ESC from an Alt key, a look at a carrier that can only be
// asked for, the deadline below), and at most the given milliseconds.
void IdleWait();
void IdleWait(unsigned milliseconds);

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
  int nextSecondMs = 0;       // the next whole second of the time of day
  int keySequenceMs = -1;     // the end of the wait that tells ESC from an Alt key
  bool carrierToAsk = false;  // an open line whose carrier can only be asked for
  int waitDeadlineMs = -1;    // the deadline of the wait the idle call serves
};

// How long the idle wait may sleep: until the earliest of them, a carrier
// that must be asked for being asked every 250 ms.
int IdleSleepMs(const IdleDue& due);

}  // namespace host
