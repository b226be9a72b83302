#pragma once
// The status bar on local row 25 and the caller's time limits.
#include <cstdint>

namespace terminal {

std::uint16_t MinutesLeft();
void ShowStatusBar(bool show);
void ShowHelpBar();
void CheckTimeLimits();
// The same with the monotonic time that the key wait's pass has read; it
// also tells the idle wait when the limits are next due.
void CheckTimeLimitsAt(std::int64_t nowMs);

}  // namespace terminal
