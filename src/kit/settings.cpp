#include "kit/settings.h"

#include "kit/multitasker.h"

namespace kit {

DoorSettingsRecord DoorSettings;
CallerInfoRecord CallerInfo;
DoorStateRecord DoorState;

void SetDefaultDoorSettings() {
  DoorSettingsRecord& s = DoorSettings;
  s.configFileName = "DOOR.CFG";
  s.programName = "Generic Door";
  s.chatLocalForeground = 15;
  s.chatLocalBackground = 0;
  s.chatRemoteForeground = 7;
  s.chatRemoteBackground = 0;
  s.statusBarBackground = 1;
  s.statusBarFrame = 8;
  s.statusBarText = 7;
  s.statusBarHotkey = 15;
  s.statusBarEnabled = true;
  s.pausedPrompt = "|08[|03p|11aused|08]";
  s.morePrompt = "|08-|07- M|15ore [Y/n]?";
  s.editFieldBackground = 7;
  s.timeUpMessage = "|07S|15orry, time's up!  |07R|15eturning to BBS ...";
  s.inactivityMessage = "|03i|11nactivity |03t|11imeout, hanging up ...";
  s.inactivityMinutes = 5;
  s.kickMessage = "|08% |07returning to bbs |08%";
  s.yesSelectedBar = "|00|B7 Yes |B0|08 No ";
  s.noSelectedBar = "|08|B0 Yes |B7|00 No |B0|07";
  s.sysopName = "SysOp";
  s.bbsName = "BBS";
}

void NoteDoorStart() {
  CallerInfo.doorStartTime = host::os::Now();
  CallerInfo.doorStartMs = host::os::MonotonicMs();
  NoteActivity(CallerInfo.doorStartMs);
}

void NoteActivity(std::int64_t monotonicMs) {
  DoorState.lastActivityTime = host::os::Now();
  DoorState.lastActivityMs = monotonicMs;
}

void ResetDoorRecords() {
  // A fresh record does not hold the defaults: inactivityMinutes becomes 0, not 5, until
  // SetDefaultDoorSettings runs.
  DoorSettings = DoorSettingsRecord{};
  CallerInfo = CallerInfoRecord{};
  DoorState = DoorStateRecord{};
}

void ResetKit() {
  ResetDoorRecords();
  ResetMultitasker();
}

}  // namespace kit
