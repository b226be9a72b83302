#pragma once
// DOOR_MIN_SECURITY=N: the lowest security level with which a caller from a
// drop file may use the door. Unset or empty: no minimum. A local login
// always passes.
#include <cstdint>
#include <optional>

namespace door {

// The minimum that DOOR_MIN_SECURITY sets; none when it is unset or empty.
// A value that is no level from 0 to 65535 ends the run as a set-up fault
// (exit code 5).
std::optional<std::uint16_t> MinimumSecurity();

// Whether the caller is one to turn away: from a drop file, with a security
// level below the minimum.
bool CallerBelowMinimumSecurity();

// Once the line is open: a caller below the minimum is told in one line
// that the door is for sysops, the log says why, and the run ends with exit
// code 0 before the door program opens anything of its own.
void TurnAwayCallerBelowMinimum();

}  // namespace door
