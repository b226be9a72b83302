#include "terminal/status_bar.h"

#include "door/settings.h"

namespace terminal {

// Stand-in until the status bar is written: the key wait links against it.
std::uint16_t MinutesLeft() { return door::CallerInfo.timeLeftMinutes; }
void ShowStatusBar(bool) {}
void ShowHelpBar() {}
void CheckTimeLimits() {}

}  // namespace terminal
