/*
 * Parses the minimum from the environment at each call and keeps no copy. DoorStartup calls
 * MinimumSecurity early so that a bad value stops the run, and TurnAwayCallerBelowMinimum once the
 * caller's data are set.
 */
#include "door/minimum_security.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/startup_failure.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "kit/settings.h"
#include "terminal/output.h"
#include "util/text.h"

namespace door {

namespace {

constexpr char kVariable[] = "DOOR_MIN_SECURITY";
constexpr char kAllowed[] = "a security level from 0 to 65535";

// The whole text must be digits: "10x" stops before the end, "65536" overflows, and a sign or
// leading space is refused.
std::optional<std::uint16_t> LevelOf(std::string_view text) {
  std::uint16_t level = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return level;
}

}  // namespace

std::optional<std::uint16_t> MinimumSecurity() {
  const char* setting = std::getenv(kVariable);
  if (setting == nullptr || *setting == '\0') return std::nullopt;
  if (const std::optional<std::uint16_t> level = LevelOf(setting)) return level;
  UnknownSettingFailure(kVariable, setting, kAllowed);
}

bool CallerBelowMinimumSecurity() {
  const std::optional<std::uint16_t> minimum = MinimumSecurity();
  // A level equal to the minimum passes: with 100 set, 99 is turned away and 100 is not.
  return minimum && !kit::CallerInfo.localLoginRequested && kit::CallerInfo.securityLevel < *minimum;
}

void TurnAwayCallerBelowMinimum() {
  if (!CallerBelowMinimumSecurity()) return;
  terminal::DoorPrintLn("|03t|11his door is for sysops only.|07");
  host::os::SetEndReason("security level " + util::NumToStr(kit::CallerInfo.securityLevel) + " below " + kVariable +
                         "=" + util::NumToStr(*MinimumSecurity()) + ": the door is for sysops");
  host::os::Exit(host::os::ExitCode::ended);
}

}  // namespace door
