#pragma once
// The status bar on local row 25 and the caller's time limits
// (skorpad/status_bar.h): the rest the kit uses.
#include <cstdint>

#include "skorpad/status_bar.h"

namespace terminal {

void ShowHelpBar();
void CheckTimeLimits();
// The same with the monotonic time that the key wait's pass has read; it
// also tells the idle wait when the limits are next due.
void CheckTimeLimitsAt(std::int64_t nowMs);

}  // namespace terminal
