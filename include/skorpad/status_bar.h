#pragma once
// The status bar on the sysop's bottom row (never sent to the caller) and
// the caller's time limits, which the key wait enforces.
#include <cstdint>

namespace terminal {

// The caller's minutes left of timeLeftMinutes since the door started.
std::uint16_t MinutesLeft();
// Draws the status bar (true) or clears its row (false).
void ShowStatusBar(bool show);

}  // namespace terminal
