#pragma once
// Elapsed times of day.
#include <cstdint>

namespace util {

struct Elapsed {
  std::uint16_t hours = 0, minutes = 0, seconds = 0;
};

// The time from a start time of day to now; a now hour before the start
// hour lies on the next day.
Elapsed ElapsedTime(std::int32_t nowHour, std::int32_t nowMinute, std::int32_t nowSecond, std::int32_t startHour,
                    std::int32_t startMinute, std::int32_t startSecond);

}  // namespace util
