#include "editor/setup_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/minimum_security.h"
#include "door/startup.h"
#include "door/startup_failure.h"
#include "editor/editor_config.h"
#include "editor/long_options.h"
#include "editor/score_file.h"
#include "host/line/line_check.h"
#include "host/line/line_settings.h"
#include "host/os/door_log.h"
#include "host/os/dos_names.h"
#include "host/os/exit.h"
#include "host/os/exit_codes.h"
#include "host/os/os_state.h"
#include "host/watch/console_access.h"
#include "host/watch/node_socket.h"
#include "host/watch/node_socket_check.h"
#include "kit/settings.h"
#include "pc/visible_text.h"
#include "screen/ansi.h"
#include "util/text.h"

namespace editor {

namespace {

struct Fault {
  int code = 0;
  std::string reason;
  std::string remedy;
};

// Runs a stage of the start-up as the run does; how it would end the run, if
// it would.
template <typename Stage>
std::optional<Fault> Rehearse(Stage stage) {
  host::os::SetEndReason({});
  try {
    stage();
  } catch (const host::os::ProgramExit& end) {
    const host::os::DoorLogState& log = host::os::Os().doorLog;
    return Fault{end.code, log.endReason, log.endRemedy};
  }
  return std::nullopt;
}

// The exit code of the first fault found, and how many findings would not
// stop a run but leave it without something (its log, its console socket).
struct CheckResult {
  int exitCode = 0;
  int warnings = 0;
};

// One line of the report, its texts in code page 437 shown as UTF-8. Much of
// it comes from outside (the drop file's caller, paths, settings): control
// characters are shown as "?", so none reaches the sysop's terminal.
void Say(std::string_view label, std::string_view text) {
  std::string line(label);
  line += ": ";
  line += pc::VisibleUtf8(text);
  std::puts(line.c_str());
}

// A finding the run would go on with, without what it names.
void SayWarning(CheckResult& result, std::string_view label, std::string_view text) {
  Say(label, text);
  ++result.warnings;
}

void SayFault(CheckResult& result, std::string_view label, std::string_view found, const Fault& fault) {
  std::string text(found);
  if (!text.empty()) text += ": ";
  text += fault.reason.empty() ? "the run would end here" : fault.reason;
  const std::string_view remedy = fault.remedy.empty() ? host::os::ExitCodeRemedy(fault.code) : fault.remedy;
  if (!remedy.empty()) text += "; " + std::string(remedy);
  Say(label, text + " (exit code " + std::to_string(fault.code) + ")");
  if (result.exitCode == 0) result.exitCode = fault.code;
}

std::string AbsolutePath(std::string_view dosName) {
  return std::filesystem::absolute(host::os::HostPath(dosName)).lexically_normal().string();
}

bool CheckConfiguration(CheckResult& result, door::DoorConfigLines& lines) {
  const std::string name = kit::DoorSettings.configFileName.str();
  if (const auto fault = Rehearse([&] { door::ReadDoorConfig(lines); })) {
    SayFault(result, "config file", AbsolutePath(name), *fault);
    return false;
  }
  Say("config file", AbsolutePath(name));
  if (const auto fault = Rehearse([&] { door::ParseDoorCommandLine(lines); })) {
    SayFault(result, "command line", "", *fault);
    return false;
  }
  return true;
}

// "DOOR_LOG=door.log", "DOOR_LOG unset": a setting as the environment
// gives it.
std::string SettingShown(const std::string& variable) {
  const char* value = std::getenv(variable.c_str());
  return value != nullptr ? variable + "=" + util::VisibleText(value) : variable + " unset";
}

// The line setting of the caller's port and who named it:
// "DOOR_COM1=telnet:3", "DOOR32.SYS: telnet:3", "DOOR_COM1 unset:
// /dev/ttyS0"; a DOOR_COM1 set beside DOOR32.SYS says what it overrides.
std::string LineOrigin(std::uint16_t port, const std::string& setting) {
  const std::string variable = "DOOR_COM" + util::NumToStr(port + 1);
  const std::optional<std::string> offered = host::line::OfferedLine(port);
  switch (host::line::LineOriginOf(port)) {
    case host::line::LineOrigin::dropFile: return "DOOR32.SYS: " + setting;
    case host::line::LineOrigin::environment:
      return variable + "=" + setting + (offered ? " (over DOOR32.SYS: " + *offered + ")" : "");
    case host::line::LineOrigin::unset: break;
  }
  return variable + " unset: " + setting;
}

void CheckLine(CheckResult& result) {
  if (kit::CallerInfo.localMode) {
    Say("line", "none: the drop file gives a local run (COM port or speed 0)");
    return;
  }
  const auto port = static_cast<std::uint16_t>(kit::CallerInfo.comPort - 1);
  const host::line::LineInspection line = host::line::InspectLine(port);
  const std::string found =
      "COM" + util::NumToStr(kit::CallerInfo.comPort) + ", " + LineOrigin(port, line.setting) + ": " + line.found;
  if (const auto fault = Rehearse([] { door::CheckDoorLine(); })) return SayFault(result, "line", found, *fault);
  if (line.usable) return Say("line", found);
  SayFault(result, "line", found, *Rehearse([] { door::LineOpenFailure(); }));
}

// A setting of named values: the one in effect and where it comes from, or
// the unknown value that ends the run.
void CheckChoice(CheckResult& result, std::string_view label, const host::line::ChoiceSettingValue& setting,
                 std::string_view inEffect) {
  const std::string variable(setting.variable);
  if (setting.known) return Say(label, std::string(inEffect) + " (" + SettingShown(variable) + ")");
  SayFault(result, label, SettingShown(variable),
           *Rehearse([&] { door::UnknownSettingFailure(setting.variable, setting.value, setting.allowed); }));
}

void CheckLineSettings(CheckResult& result) {
  CheckChoice(result, "character set", host::line::CharsetSettingValue(),
              host::line::CallerSpeaksUtf8() ? "utf8" : "cp437");
  constexpr std::string_view kDelMeanings[] = {"auto", "delete", "backspace"};
  CheckChoice(result, "DEL", host::line::DelSettingValue(),
              kDelMeanings[static_cast<int>(host::line::CallerDelSetting())]);
}

// DOOR_MIN_SECURITY where the run reads it, before the caller: whether its
// value is one the run takes.
bool CheckSecuritySetting(CheckResult& result) {
  const auto fault = Rehearse([] { door::MinimumSecurity(); });
  if (fault) SayFault(result, "security", SettingShown("DOOR_MIN_SECURITY"), *fault);
  return !fault;
}

// Whether the caller gets past DOOR_MIN_SECURITY.
void CheckSecurity() {
  const std::optional<std::uint16_t> minimum = door::MinimumSecurity();
  if (!minimum) return Say("security", "no minimum (DOOR_MIN_SECURITY unset or empty)");
  const std::string setting = "DOOR_MIN_SECURITY=" + util::NumToStr(*minimum);
  if (kit::CallerInfo.localLoginRequested) return Say("security", setting + ": a local login always passes");
  Say("security",
      setting + ", the caller's level " + util::NumToStr(kit::CallerInfo.securityLevel) +
          (door::CallerBelowMinimumSecurity() ? ": below it, the door would turn the caller away (exit code 0)"
                                              : ": the caller may use the door"));
}

// The node, and with DOOR_NODE=auto the one a run would take instead.
void CheckNode(CheckResult& result) {
  const std::string node = util::NumToStr(kit::CallerInfo.nodeNumber);
  const std::string variable = host::watch::kNodeChoiceVariable;
  const std::optional<host::watch::NodeChoice> choice = host::watch::NodeChoiceSetting();
  if (!choice)
    return SayFault(result, "node", SettingShown(variable), *Rehearse([&] {
                      door::UnknownSettingFailure(variable, std::getenv(variable.c_str()),
                                                  host::watch::kNodeChoiceAllowed);
                    }));
  if (*choice == host::watch::NodeChoice::dropFile) return Say("node", node);
  const std::string found = node + " (" + SettingShown(variable) + ": this one when free, else the lowest free node)";
  host::watch::NoNodeReason refusal{host::watch::kNoConsoleDirectory, {}};
  if (host::watch::NodeSocketDirectory()) {
    const host::watch::NodeSocketDirectoryInspection console =
        host::watch::InspectNodeSocketDirectory(kit::CallerInfo.nodeNumber);
    if (console.usable) return Say("node", found);
    refusal = console.refusal;
  }
  SayFault(result, "node", found, *Rehearse([&] { door::NoFreeNodeFailure(refusal.why, refusal.remedy); }));
}

// Whether the caller is known: a local login, or a drop file read.
bool CheckCaller(CheckResult& result, const door::DoorConfigLines& lines) {
  if (kit::CallerInfo.localLoginRequested) {
    Say("drop file", "none: /L logs in at the local console");
    CheckNode(result);
    Say("line", "none: a local run");
    return true;
  }
  const int type = util::StrToNum(lines.dropFileTypeText);
  const std::string path = door::DropFilePath(type, lines);
  const std::string found = "type " + util::NumToStr(type) + ", " + AbsolutePath(path);
  if (const auto fault = Rehearse([&] { door::ReadDropFile(type, lines); })) {
    SayFault(result, "drop file", found, *fault);
    return false;
  }
  Say("drop file", found);
  Say("caller", kit::CallerInfo.userName.str() + ", " + door::MinutesText(kit::CallerInfo.timeLeftMinutes) + " left");
  CheckNode(result);
  CheckLine(result);
  return true;
}

void CheckLog(CheckResult& result) {
  const std::string file = host::os::DoorLogFileName();
  if (file.empty()) return Say("log", "none (DOOR_LOG is empty)");
  const std::string path = std::filesystem::absolute(file).lexically_normal().string();
  const std::string found = path + " (" + SettingShown("DOOR_LOG") + ")";
  if (const int error = host::os::DoorLogWriteError(path); error != 0)
    return SayWarning(result, "log",
                      found + ", cannot be written (" + std::strerror(error) + "): the door runs without its log");
  Say("log", found + ", writable");
}

// Who may watch the node: the console group as DOOR_CONSOLE_GROUP or a
// set-gid directory gives it.
void CheckWatchers(CheckResult& result, const std::string& directory) {
  const std::string variable = host::watch::kConsoleGroupVariable;
  const host::watch::ConsoleGroupSetting setting = host::watch::ConsoleGroupSettingValue();
  if (!setting.known)
    return SayFault(result, "watchers", SettingShown(variable), *Rehearse([&] {
                      door::UnknownSettingFailure(variable, setting.value, host::watch::kConsoleGroupAllowed);
                    }));
  const std::optional<gid_t> group = host::watch::ConsoleGroup(directory);
  std::string who = "the door's user and root";
  if (group)
    who = "the door's user, root and group " + host::watch::GroupName(*group) +
          (setting.value.empty() ? ", the set-gid directory's" : "");
  Say("watchers", who + " (" + SettingShown(variable) + ")");
}

void CheckConsole(CheckResult& result) {
  const host::watch::NodeSocketDirectoryInspection console =
      host::watch::InspectNodeSocketDirectory(kit::CallerInfo.nodeNumber);
  if (console.directory.empty()) return Say("console", "none (DOOR_CONSOLE is empty)");
  std::filesystem::path directory = std::filesystem::absolute(console.directory).lexically_normal();
  if (directory.filename().empty()) directory = directory.parent_path();  // "/srv/bbs/" of "."
  const std::string found = directory.string() + " (" + SettingShown("DOOR_CONSOLE") + "), " + console.found;
  // With DOOR_NODE=auto the node's line has said how the run would end.
  if (console.usable || host::watch::NodeChoiceSetting() == host::watch::NodeChoice::automatic)
    Say("console", found);
  else
    SayWarning(result, "console", found + ": the door runs without its console socket (--watch, --nodes)");
  CheckWatchers(result, console.directory);
}

void CheckScoreFile(CheckResult& result) {
  // Whatever the score file's reports send as door output stays on the
  // local screen: the line is not open.
  kit::CallerInfo.localMode = true;
  const auto fault = Rehearse([] { LoadEditorConfig(); });
  const std::string path = Editor.dataPath.empty() && fault && fault->code == 2 ? "" : AbsolutePath(ScoreFileName());
  if (fault) {
    SayFault(result, "STAKKA.DAT", path, *fault);
    return;
  }
  Say("STAKKA.DAT", path + ", " + util::NumToStr(Editor.recordCount) + " records, the door may write it");
}

std::string ResultText(const CheckResult& result) {
  if (result.exitCode != 0) return "the run would end with exit code " + std::to_string(result.exitCode);
  if (result.warnings == 0) return "all well";
  return "the door would run, with " + std::to_string(result.warnings) +
         (result.warnings == 1 ? " warning above" : " warnings above");
}

}  // namespace

bool CheckRequested(const std::vector<std::string>& parameters) { return HasArgument(parameters, "--check"); }

void UseEditorNames() {
  kit::DoorSettings.programName = "Zandrell Stakka Editor";
  kit::DoorSettings.configFileName = "SKORPAD.CFG";
  host::os::SetDoorLogFileName("SKORPAD.LOG");
}

void PrepareRun(const std::vector<std::string>& parameters) {
  door::PrepareDoorKit(parameters);
  UseEditorNames();
}

int CheckSetUp(const std::vector<std::string>& parameters) {
  std::vector<std::string> doorParameters = parameters;
  std::erase(doorParameters, "--check");
  PrepareRun(doorParameters);
  host::os::TurnDoorLogOff();
  host::os::RehearseExits(true);
  CheckResult result;
  door::DoorConfigLines lines;
  if (CheckConfiguration(result, lines)) {
    CheckLineSettings(result);
    const bool securityReadable = CheckSecuritySetting(result);
    if (CheckCaller(result, lines) && securityReadable) CheckSecurity();
    CheckLog(result);
    CheckConsole(result);
    CheckScoreFile(result);
  }
  Say("result", ResultText(result));
  return result.exitCode;
}

}  // namespace editor
