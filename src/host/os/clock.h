#pragma once
// Time of day with hundredths, and the monotonic time that every timed wait
// of the host layer runs on. The delay itself waits on the lines and the
// console, so it lives with the idle wait.
#include <cstddef>
#include <cstdint>

#include "skorpad/time_of_day.h"

struct pollfd;

namespace host::os {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual void Delay(unsigned milliseconds) = 0;
  // Milliseconds on a clock that never goes back and that a change of the
  // wall clock does not move.
  virtual std::int64_t MonotonicMs() = 0;
  // poll() with its timeout on this clock.
  virtual int PollFor(pollfd* fds, std::size_t count, int timeoutMs) = 0;
};

TimeOfDay Now();
// Monotonic milliseconds: the time limits, the bounds and intervals of the
// line drivers, the keyboard and the idle wait are measured on it. Its whole
// seconds fall where those of the time of day fell at the first reading, so
// the limits count their seconds as the clock on the wall did at start.
std::int64_t MonotonicMs();

// Waits at most timeoutMs for one of the descriptors, as poll() does: the
// real clock sleeps in poll(); a test clock looks without waiting and, when
// nothing is ready, lets the timeout pass on itself.
int PollFor(pollfd* fds, std::size_t count, int timeoutMs);

// Replaces the clock (tests); nullptr gives back the real one.
void SetClock(Clock* clock);
// The clock a test installed, or nullptr for the real one.
Clock* InstalledClock();

}  // namespace host::os
