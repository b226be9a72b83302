#include "door/startup.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/local_login.h"
#include "door/minimum_security.h"
#include "door/startup_failure.h"
#include "host/line/line_description.h"
#include "host/line/line_settings.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/inherited_fds.h"
#include "host/os/os_state.h"
#include "host/sysop/sysop_terminal.h"
#include "host/watch/console_access.h"
#include "host/watch/node_socket.h"
#include "kit/multitasker.h"
#include "kit/settings.h"
#include "screen/ansi.h"
#include "screen/console.h"
#include "serial/fossil_port.h"
#include "terminal/input.h"
#include "terminal/status_bar.h"
#include "terminal/sysop_keys.h"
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

// The caller's line as the node list shows it.
void DescribeNodeLine() {
  if (kit::CallerInfo.localMode) return host::watch::SetNodeLine("local", "");
  const host::line::LineDescription line =
      host::line::DescribeLine(static_cast<std::uint16_t>(kit::CallerInfo.comPort - 1));
  host::watch::SetNodeLine(line.kind, line.address);
}

// DOOR_NODE=auto: the node is the console socket the door can claim, and
// stands over the drop file's (which is taken when free). No node is run
// without its claim, so two doors never share a number.
void TakeFreeNode() {
  if (host::watch::NodeChoiceSetting() != host::watch::NodeChoice::automatic) return;
  host::watch::NoNodeReason reason;
  const std::optional<unsigned> node = host::watch::OpenFreeNodeSocket(kit::CallerInfo.nodeNumber, reason);
  if (!node) NoFreeNodeFailure(reason.why, reason.remedy);
  kit::CallerInfo.nodeNumber = static_cast<std::uint8_t>(*node);
  host::os::SetDoorLogNode(*node);
}

// A door that names no log of its own logs to its configuration file's
// name with ".LOG": GUESS.CFG, GUESS.LOG.
void UseLogOfConfigFile() {
  if (!host::os::Os().doorLog.defaultFileName.empty()) return;
  const std::string config = kit::DoorSettings.configFileName.str();
  host::os::SetDoorLogFileName(config.substr(0, config.rfind('.')) + ".LOG");
}

// The handle of an offered line, "telnet:-1": the text after its kind.
std::string HandleOf(const std::string& setting) { return setting.substr(setting.find(':') + 1); }

}  // namespace

void NoFreeNodeFailure(std::string_view why, std::string_view remedy) {
  StartupFailure(
      "|03n|11o free node for DOOR_NODE=auto!\r\n", host::os::ExitCode::lineUnavailable,
      "no free node for DOOR_NODE=auto: " + std::string(why),
      remedy.empty() ? "DOOR_NODE=auto needs a console directory the door may write (DOOR_CONSOLE)" : remedy);
}

void CheckConsoleSettings() {
  const host::watch::ConsoleGroupSetting group = host::watch::ConsoleGroupSettingValue();
  if (!group.known)
    UnknownSettingFailure(host::watch::kConsoleGroupVariable, group.value, host::watch::kConsoleGroupAllowed);
  if (!host::watch::NodeChoiceSetting()) {
    const char* value = std::getenv(host::watch::kNodeChoiceVariable);
    UnknownSettingFailure(host::watch::kNodeChoiceVariable, value, host::watch::kNodeChoiceAllowed);
  }
}

std::string MinutesText(std::int32_t minutes) {
  return util::NumToStr(minutes) + (minutes == 1 ? " minute" : " minutes");
}

void PrepareDoorKit(const std::vector<std::string>& parameters) {
  screen::AnsiInit();
  DoorKitInit();
  SetCommandLine(parameters);
}

void StartDoorProgram(int argc, char** argv) {
  if (!host::os::Os().inheritedFds.noted) host::os::NoteInheritedDescriptors();
  host::os::InstallSignalHandlers();
  host::sysop::StartSysopTerminal();
  PrepareDoorKit(std::vector<std::string>(argv + 1, argv + argc));
}

void DoorKitInit() {
  host::os::RegisterExitHook(DoorExitHook);
  terminal::RegisterSysopKeys(terminal::HandleSysopKey);
  SeedRandomFromTimeOfDay();
  kit::SetDefaultDoorSettings();
  kit::DoorState.helpBarShown = false;
}

void DoorStartup() {
  kit::DetectMultitasker();
  kit::NoteDoorStart();
  kit::DoorState.shownMinutesLeft = terminal::MinutesLeft();
  UseLogOfConfigFile();
  DoorConfigLines lines;
  ReadDoorConfig(lines);
  ParseDoorCommandLine(lines);
  host::os::SetDoorLogNode(kit::CallerInfo.nodeNumber);
  // Before a local login asks for a name: a mistyped setting is found on
  // every run, local ones too.
  CheckLineSettings();
  MinimumSecurity();
  CheckConsoleSettings();
  if (kit::CallerInfo.localLoginRequested)
    LocalLogin();
  else
    ReadDropFile(util::StrToNum(lines.dropFileTypeText), lines);
  TakeFreeNode();
  LogStart();
  host::watch::SetNodeCaller(kit::CallerInfo.userName.str());
  host::watch::OpenNodeSocket(kit::CallerInfo.nodeNumber);
  if (!kit::CallerInfo.localMode) OpenDoorPort();
  DescribeNodeLine();
  screen::ConsoleClearWindow();
  TurnAwayCallerBelowMinimum();
  if (kit::DoorSettings.statusBarEnabled) terminal::ShowStatusBar(true);
}

void CheckLineSettings() {
  if (const std::optional<host::line::ChoiceSettingValue> unknown = host::line::UnknownLineSetting())
    UnknownSettingFailure(unknown->variable, unknown->value, unknown->allowed);
}

void CheckDoorLine() {
  const auto port = static_cast<std::uint16_t>(kit::CallerInfo.comPort - 1);
  if (host::line::LineOriginOf(port) != host::line::LineOrigin::dropFile || host::line::OfferedDescriptorOpen(port))
    return;
  const std::string handle = util::VisibleText(HandleOf(host::line::LineSetting(port)));
  StartupFailure("|03D|11OOR32.SYS names no descriptor (handle |15" + handle + "|11)!\r\n",
                 host::os::ExitCode::lineUnavailable, "DOOR32.SYS names no descriptor (handle " + handle + ")",
                 "the BBS passes the door no connection: set DOOR_COM1=tcp:HOST:PORT to where it listens for the "
                 "door, or have it pass the socket open");
}

[[noreturn]] void LineOpenFailure() {
  StartupFailure("|03e|11rror initializing fossil driver!\r\n", host::os::ExitCode::lineUnavailable,
                 "line could not be opened: " + ComLine(),
                 "check DOOR_COM" + util::NumToStr(kit::CallerInfo.comPort) +
                     ": the device exists and is readable and writable, or the descriptor is really open");
}

// The line as the door wants it: the caller's speed, 8N1, flow control, and
// nothing left over from before the door started.
void OpenDoorPort() {
  if (kit::CallerInfo.localMode) return;
  CheckDoorLine();
  if (!serial::FossilOpen(kit::CallerInfo.comPort)) {
    // A hang-up or termination signal during the open's retries (a tcp: line
    // tried again) ends the run as at every other wait.
    terminal::EndRunWhenSignalled();
    LineOpenFailure();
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
