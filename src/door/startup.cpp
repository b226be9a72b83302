#include "door/startup.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/local_login.h"
#include "host/line/line_settings.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/watch/node_socket.h"
#include "kit/multitasker.h"
#include "kit/settings.h"
#include "screen/console.h"
#include "screen/console_helpers.h"
#include "screen/report.h"
#include "serial/fossil_port.h"
#include "terminal/input.h"
#include "terminal/status_bar.h"
#include "util/text.h"

namespace door {

namespace {

void SeedRandomFromTimeOfDay() {
  const host::os::TimeOfDay t = host::os::Now();
  const unsigned hundredthsOfDay = ((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths;
  std::srand(hundredthsOfDay);
}

// "COM1 (telnet:3)": the caller's port and the line behind it.
std::string ComLine() {
  const kit::CallerInfoRecord& caller = kit::CallerInfo;
  return "COM" + util::NumToStr(caller.comPort) + " (" +
         host::line::LineSetting(static_cast<std::uint16_t>(caller.comPort - 1)) + ")";
}

// The door log's first line of a run: who calls, on which line, with how
// many minutes.
void LogStart() {
  const kit::CallerInfoRecord& caller = kit::CallerInfo;
  const std::string line = caller.localMode ? std::string("local") : ComLine();
  host::os::DoorLog("start: " + caller.userName.str() + ", " + line + ", " + MinutesText(caller.timeLeftMinutes) +
                    " left");
}

// What the door's exit codes mean, for a log end line without a reason.
const char* MeaningOfExitCode(int code) {
  switch (code) {
    case 0: return "ended";
    case 1: return "configuration file not found";
    case 2: return "configuration file invalid";
    case 3: return "file still locked";
    case 4: return "drop file not found";
    case 5: return "line could not be opened";
    case 10: return "carrier lost";
    case 69: return "the sysop sent the caller back";
    default: return "I/O error";
  }
}

}  // namespace

std::string MinutesText(std::int32_t minutes) {
  return util::NumToStr(minutes) + (minutes == 1 ? " minute" : " minutes");
}

void DoorKitInit() {
  host::os::RegisterExitHook(DoorExitHook);
  host::os::SetExitCodeMeaning(MeaningOfExitCode);
  SeedRandomFromTimeOfDay();
  kit::SetDefaultDoorSettings();
  kit::DoorState.helpBarShown = false;
}

[[noreturn]] void StartupFailure(std::string_view report, int code, std::string_view reason, std::string_view remedy) {
  host::os::SetEndReason(reason, remedy);
  screen::ConsolePrint(report);
  screen::AlarmTune();
  host::os::Exit(code);
}

void DoorStartup() {
  kit::DetectMultitasker();
  kit::NoteDoorStart();
  kit::DoorState.shownMinutesLeft = terminal::MinutesLeft();
  DoorConfigLines lines;
  ReadDoorConfig(lines);
  ParseDoorCommandLine(lines);
  host::os::SetDoorLogNode(kit::CallerInfo.nodeNumber);
  if (kit::CallerInfo.localLoginRequested)
    LocalLogin();
  else
    ReadDropFile(util::StrToNum(lines.dropFileTypeText), lines);
  LogStart();
  host::watch::SetNodeCaller(kit::CallerInfo.userName.str());
  host::watch::OpenNodeSocket(kit::CallerInfo.nodeNumber);
  if (!kit::CallerInfo.localMode) OpenDoorPort();
  screen::ConsoleClearWindow();
  if (kit::DoorSettings.statusBarEnabled) terminal::ShowStatusBar(true);
}

// The line as the door wants it: the caller's speed, 8N1, flow control, and
// nothing left over from before the door started.
void OpenDoorPort() {
  if (kit::CallerInfo.localMode) return;
  if (!serial::FossilOpen(kit::CallerInfo.comPort)) {
    // A hang-up or termination signal during the open's retries (a tcp: line
    // tried again) ends the run as at every other wait.
    terminal::EndRunWhenSignalled();
    StartupFailure("|03e|11rror initializing fossil driver!\r\n", 5, "line could not be opened: " + ComLine(),
                   "check DOOR_COM" + util::NumToStr(kit::CallerInfo.comPort) +
                       ": the device exists and is readable and writable, or the descriptor is really open");
  }
  // A speed the line-settings byte cannot carry (57600, 115200) stays as the
  // BBS set the device; the format is set all the same.
  const std::int32_t speed = kit::CallerInfo.portSpeed;
  if (serial::SpeedHasLineCode(speed) || (speed & 0xFFFF) == 0) {
    serial::FossilSetLine(static_cast<std::uint16_t>(speed), 8, 'N', 1);
  } else {
    serial::FossilSetLineFormat(8, 'N', 1);
  }
  serial::FossilFlowControl(true);
  serial::FossilPurgeInput();
  serial::FossilPurgeOutput();
}

void DoorExitHook() {
  if (!kit::CallerInfo.localMode) serial::FossilClose();
}

}  // namespace door
