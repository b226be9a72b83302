#pragma once
// The door kit's global records: its settings and the caller's data
// (skorpad/records.h), and the state of the running door.
#include <cstdint>

#include "host/os/clock.h"
#include "skorpad/records.h"

namespace kit {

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
