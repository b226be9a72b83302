#pragma once
// Time of day with hundredths and millisecond delays.
#include <cstdint>

namespace host {

struct TimeOfDay {
  std::uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual void Delay(unsigned milliseconds) = 0;
};

TimeOfDay Now();
// Waits the given milliseconds; the screen is rendered first and the line
// keeps draining while it waits.
void Delay(unsigned milliseconds);

// Replaces the clock (tests); nullptr gives back the real one.
void SetClock(Clock* clock);

}  // namespace host
