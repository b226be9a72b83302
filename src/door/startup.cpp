// Door start-up: from the configuration to a ready door, and the exit hook
// that closes the line at every end of the program.
#include "door/startup.h"

#include "door/multitasker.h"
#include "door/settings.h"
#include "host/clock.h"
#include "host/exit.h"
#include "screen/console.h"
#include "serial/fossil.h"
#include "terminal/status_bar.h"
#include "util/console_helpers.h"
#include "util/text.h"

namespace door {

[[noreturn]] void StartupFailure(std::string_view report, int code) {
  util::ConsolePrint(report);
  util::AlarmTune();
  host::Exit(code);
}

void DoorStartup() {
  DetectMultitasker();
  CallerInfo.doorStartTime = host::Now();
  DoorState.lastActivityTime = host::Now();
  DoorState.shownMinutesLeft = terminal::MinutesLeft();
  DoorConfigLines lines;
  ReadDoorConfig(lines);
  ParseDoorCommandLine(lines);
  if (CallerInfo.localLoginRequested)
    LocalLogin();
  else
    ReadDropFile(util::StrToNum(lines.dropFileTypeText), lines);
  if (!CallerInfo.localMode) OpenDoorPort();
  screen::ConsoleClearWindow();
  if (DoorSettings.statusBarEnabled) terminal::ShowStatusBar(true);
}

// The line as the door wants it: the caller's speed, 8N1, flow control, and
// nothing left over from before the door started.
void OpenDoorPort() {
  if (CallerInfo.localMode) return;
  if (!serial::FossilOpen(CallerInfo.comPort)) StartupFailure("|03e|11rror initializing fossil driver!\r\n", 5);
  serial::FossilSetLine(static_cast<std::uint16_t>(CallerInfo.portSpeed), 8, 'N', 1);
  serial::FossilFlowControl(true);
  serial::FossilPurgeInput();
  serial::FossilPurgeOutput();
}

void DoorExitHook() {
  if (!CallerInfo.localMode) serial::FossilClose();
}

}  // namespace door
