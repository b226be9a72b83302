#pragma once
// The status bar on local row 25 and the caller's time limits.
#include <cstdint>

namespace terminal {

std::uint16_t MinutesLeft();
void ShowStatusBar(bool show);
void ShowHelpBar();
void CheckTimeLimits();

}  // namespace terminal
