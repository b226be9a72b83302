/*
 * Gives the time of day, a millisecond count and poll() waits, each from the installed clock when
 * there is one and from the system otherwise. Switching all three together keeps deadlines
 * computed from the count in step with the waits. The installed clock is held as a bare pointer,
 * so it must live until it is replaced.
 */
#include "host/os/clock.h"

#include <poll.h>

#include <ctime>

#include "host/os/os_state.h"

namespace host::os {

namespace {

// Converts once per second and reuses the result within it. The reference is to shared state,
// overwritten when the second changes.
const tm& LocalTimeOf(time_t second) {
  if (second != Os().converted.second) {
    localtime_r(&second, &Os().converted.local);
    Os().converted.second = second;
  }
  return Os().converted.local;
}

TimeOfDay LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const tm& local = LocalTimeOf(now.tv_sec);
  TimeOfDay t;
  t.hour = static_cast<std::uint16_t>(local.tm_hour);
  t.minute = static_cast<std::uint16_t>(local.tm_min);
  // A leap second, 60, is given as 59.
  t.second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.hundredths = static_cast<std::uint16_t>(now.tv_nsec / 10000000);
  return t;
}

std::int64_t MillisecondsOf(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// What the monotonic clock is moved by, less than a second, to put its whole
// seconds on those of the time of day; taken once.
std::int64_t SecondAlignmentMs() {
  static const std::int64_t alignment = [] {
    const std::int64_t real = MillisecondsOf(CLOCK_REALTIME);
    // Adding 1000 before the second modulo keeps the result from 0 to 999: a difference of 3300
    // gives 300, one of -300 gives 700.
    return ((real - MillisecondsOf(CLOCK_MONOTONIC)) % 1000 + 1000) % 1000;
  }();
  return alignment;
}

std::int64_t RealMonotonicMs() { return MillisecondsOf(CLOCK_MONOTONIC) + SecondAlignmentMs(); }

}  // namespace

TimeOfDay Now() { return Os().installedClock != nullptr ? Os().installedClock->Now() : LocalTimeOfDay(); }

std::int64_t MonotonicMs() {
  return Os().installedClock != nullptr ? Os().installedClock->MonotonicMs() : RealMonotonicMs();
}

int PollFor(pollfd* fds, std::size_t count, int timeoutMs) {
  if (Os().installedClock != nullptr) return Os().installedClock->PollFor(fds, count, timeoutMs);
  return poll(fds, count, timeoutMs);
}

void SetClock(Clock* clock) { Os().installedClock = clock; }

Clock* InstalledClock() { return Os().installedClock; }

}  // namespace host::os
