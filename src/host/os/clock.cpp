#include "host/os/clock.h"

#include <poll.h>

#include <ctime>

namespace host::os {

namespace {

Clock* installedClock = nullptr;

// The local time of the second last converted: the conversion is done at
// most once per second, however often the time is read.
struct ConvertedSecond {
  time_t second = -1;
  tm local{};
};
ConvertedSecond converted;

const tm& LocalTimeOf(time_t second) {
  if (second != converted.second) {
    localtime_r(&second, &converted.local);
    converted.second = second;
  }
  return converted.local;
}

TimeOfDay LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const tm& local = LocalTimeOf(now.tv_sec);
  TimeOfDay t;
  t.hour = static_cast<std::uint16_t>(local.tm_hour);
  t.minute = static_cast<std::uint16_t>(local.tm_min);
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
    return ((real - MillisecondsOf(CLOCK_MONOTONIC)) % 1000 + 1000) % 1000;
  }();
  return alignment;
}

std::int64_t RealMonotonicMs() { return MillisecondsOf(CLOCK_MONOTONIC) + SecondAlignmentMs(); }

}  // namespace

TimeOfDay Now() { return installedClock != nullptr ? installedClock->Now() : LocalTimeOfDay(); }

std::int64_t MonotonicMs() { return installedClock != nullptr ? installedClock->MonotonicMs() : RealMonotonicMs(); }

int PollFor(pollfd* fds, std::size_t count, int timeoutMs) {
  if (installedClock != nullptr) return installedClock->PollFor(fds, count, timeoutMs);
  return poll(fds, count, timeoutMs);
}

void SetClock(Clock* clock) { installedClock = clock; }

Clock* InstalledClock() { return installedClock; }

}  // namespace host::os
