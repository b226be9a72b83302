#pragma once
// The door kit's global records: its settings with their defaults, the
// caller's data, and the state of the running door.
#include <cstdint>

#include "host/os/clock.h"
#include "util/bounded_string.h"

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

// State of the running door: written by the key wait, the status bar and the
// sysop keys, started by the door start-up.
struct DoorStateRecord {
  host::os::TimeOfDay lastActivityTime;
  // The same moment on the monotonic clock, which the inactivity limit
  // counts on.
  std::int64_t lastActivityMs = 0;
  std::uint16_t shownMinutesLeft = 0;
  bool helpBarShown = false;
  bool sysopKeyHandled = false;
  bool chatActive = false;
  bool chatEndRequested = false;
  bool hangUpRequested = false;
};

extern DoorSettingsRecord DoorSettings;
extern CallerInfoRecord CallerInfo;
extern DoorStateRecord DoorState;

// The door starts now: its start and its last activity.
void NoteDoorStart();
// A key is seen waiting at the monotonic moment given.
void NoteActivity(std::int64_t monotonicMs);

// Sets every setting to its default.
void SetDefaultDoorSettings();

// Zeroes all three records, as at program start (tests).
void ResetDoorRecords();

// Back to the state at program start: the records zeroed and no multitasker
// detected (tests).
void ResetKit();

}  // namespace kit
