#include "util/elapsed_time.h"

namespace util {

Elapsed ElapsedTime(std::int32_t nowHour, std::int32_t nowMinute, std::int32_t nowSecond, std::int32_t startHour,
                    std::int32_t startMinute, std::int32_t startSecond) {
  const std::int64_t hour = nowHour < startHour ? std::int64_t{nowHour} + 24 : nowHour;
  // Worked out wide and cut to 32 bits: the same value as wrapping 32-bit
  // arithmetic, without its overflow.
  std::int32_t d =
      static_cast<std::int32_t>((hour * 3600 + std::int64_t{nowMinute} * 60 + nowSecond) -
                                (std::int64_t{startHour} * 3600 + std::int64_t{startMinute} * 60 + startSecond));
  Elapsed e;
  e.hours = static_cast<std::uint16_t>(d >= 3600 ? d / 3600 : 0);
  d %= 3600;
  e.minutes = static_cast<std::uint16_t>(d >= 60 ? d / 60 : 0);
  d %= 60;
  e.seconds = static_cast<std::uint16_t>(d);
  return e;
}

}  // namespace util
