#pragma once
// The time of day with hundredths, as the clock gives it.
#include <cstdint>

namespace host::os {

struct TimeOfDay {
  std::uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

}  // namespace host::os
