#pragma once
// The door kit's records: its settings, which a door may change between
// DoorKitInit (which sets their defaults) and DoorStartup, and the caller's
// data, which the start-up fills in from the drop file or the local login.
// Texts are code page 437.
#include <cstdint>

#include "skorpad/bounded_string.h"
#include "skorpad/time_of_day.h"

namespace kit {

struct DoorSettingsRecord {
  util::BoundedString<20> configFileName;
  util::BoundedString<30> programName;
  std::uint8_t chatLocalForeground = 0;
  std::uint8_t chatLocalBackground = 0;
  std::uint8_t chatRemoteForeground = 0;
  std::uint8_t chatRemoteBackground = 0;
  std::uint8_t statusBarBackground = 0;
  std::uint8_t statusBarFrame = 0;
  std::uint8_t statusBarText = 0;
  std::uint8_t statusBarHotkey = 0;
  bool statusBarEnabled = false;
  util::BoundedString<40> pausedPrompt;
  util::BoundedString<40> morePrompt;
  std::uint8_t editFieldBackground = 0;
  util::BoundedString<60> timeUpMessage;
  util::BoundedString<60> inactivityMessage;
  std::int16_t inactivityMinutes = 0;
  util::BoundedString<60> kickMessage;
  util::BoundedString<30> yesSelectedBar;
  util::BoundedString<30> noSelectedBar;
  util::BoundedString<30> sysopName;
  util::BoundedString<40> bbsName;
};

struct CallerInfoRecord {
  bool localMode = false;
  bool localLoginRequested = false;
  bool lastKeyLocal = false;
  std::uint8_t nodeNumber = 0;
  std::uint16_t userNumber = 0;
  util::BoundedString<30> userName;
  util::BoundedString<30> userAlias;
  util::BoundedString<30> location;
  std::uint16_t timeLeftMinutes = 0;
  std::uint16_t securityLevel = 0;
  std::uint8_t comPort = 0;
  std::int32_t connectSpeed = 0;
  std::int32_t portSpeed = 0;
  util::BoundedString<14> phoneNumber;
  util::BoundedString<8> birthDate;
  host::os::TimeOfDay doorStartTime;
  // The same moment on the monotonic clock, which the time limits count on.
  std::int64_t doorStartMs = 0;
};

extern DoorSettingsRecord DoorSettings;
extern CallerInfoRecord CallerInfo;

}  // namespace kit
