/*
 * Answers --help and --version, and carries out --check by walking through the start-up without
 * opening the line. CheckSetUp runs the real stages in the order of a run, each inside Rehearse,
 * which turns an exit into a Fault; SayFault prints it and keeps the first exit code. The stages
 * hand results on through DoorConfigLines, kit::CallerInfo and Editor, so their order matters. A
 * fault in the configuration stops the report early, while a later one still lets the log and the
 * score file be looked at.
 */
#include "editor/linux_switches.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/startup.h"
#include "editor/editor_config.h"
#include "editor/long_options.h"
#include "editor/score_file.h"
#include "host/line/line_check.h"
#include "host/line/line_settings.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/files.h"
#include "kit/settings.h"
#include "pc/cp437.h"
#include "screen/ansi.h"
#include "util/text.h"

namespace editor {

namespace {

// --help: the long options' lines go in place of "{options}".
constexpr std::string_view kUsage = R"(Usage: skorpad [/L] [/N<node>] [/P<path>] [/?]
       skorpad --check [/L] [/N<node>] [/P<path>]
       skorpad --watch [N] | --nodes | --help | --version
       skorpad --scores [--format=FORMAT] [--top N] [--data DIR]
       skorpad --set N FIELD=VALUE... | --blank N | --reset [--yes]
               | --import FILE   [--data DIR]

Zandrell Stakka Editor: the sysop's editor of STAKKA.DAT, run as a BBS door.
It reads SKORPAD.CFG in the current directory and the drop file it names.

  /L           local login at the console (no drop file, no modem)
  /N<node>     the node number (drop-file types 1 and 2; default 1)
  /P<path>     the drop-file directory instead of line 2 of SKORPAD.CFG
  /?           the door's own help screen
  "-" works as well as "/", and the letters in either case.

{options}

Settings (environment):
  DOOR_COM<n>      the line behind COM n: a device (/dev/ttyS0), fd:N,
                   telnet:N, serial:N, stdio, stdio:telnet, tcp:HOST:PORT or
                   tcp:HOST:PORT:telnet (default /dev/ttyS<n-1>)
  DOOR_DRIVE_<X>   the directory DOS drive X: stands for (default /)
  DOOR_CHARSET     cp437 or utf8, the caller's character set (default cp437)
  DOOR_DEL         auto, delete or backspace: what the caller's DEL means
                   (default auto)
  DOOR_LOG         the door log's file (default SKORPAD.LOG in the current
                   directory; empty: no log)
  DOOR_CONSOLE     the console socket directory (unset: the current
                   directory; empty: none)

Exit codes:
  0    ESC in the editor, time used up, inactivity, Alt-H, the /? help; a
       command on the scores done (or a reset not confirmed)
  1    SKORPAD.CFG not found
  2    SKORPAD.CFG shorter than four lines, line 1 not 1 to 4, or no fifth
       line; an unknown -- option or a value it does not take; a value the
       scores commands refuse (nothing is written), --reset without --yes
       and without a terminal
  3    STAKKA.DAT not found or not writable; a file still locked or not
       readable after 5000 attempts
  4    drop file not found
  5    the line could not be opened
  10   carrier lost (the caller hung up, or SIGHUP)
  69   the sysop sent the caller back (Alt-K)
  100, 101, other   I/O error stop ("Runtime error NNN at ...")

The door log (SKORPAD.LOG, or DOOR_LOG) has a line for each start, each change
to STAKKA.DAT, each report and each end with its reason.
)";

// Whole arguments are compared, case included: "--check" matches, "--CHECK" and "--check=1" do
// not.
bool HasParameter(const std::vector<std::string>& parameters, std::string_view wanted) {
  return std::find(parameters.begin(), parameters.end(), wanted) != parameters.end();
}

// ---- The set-up check --------------------------------------------------------

struct Fault {
  int code = 0;
  std::string reason;
  std::string remedy;
};

// Runs a stage of the start-up as the run does; how it would end the run, if
// it would.
template <typename Stage>
std::optional<Fault> Rehearse(Stage stage) {
  // Clears the reason an earlier stage may have left, so that a stage ending without one is not
  // reported with the wrong text; SayFault has its own words for an empty reason.
  host::os::SetEndReason({});
  try {
    stage();
  } catch (const host::os::ProgramExit& end) {
    const host::os::DoorLogState& log = host::os::DoorLogStatus();
    // The texts are copied out of the log's state, which the next Rehearse changes.
    return Fault{end.code, log.endReason, log.endRemedy};
  }
  return std::nullopt;
}

// The exit code of the first fault found.
struct CheckResult {
  // 0 until a fault is found, which is also what the shell gets when all is well.
  int exitCode = 0;
};

// One line of the report, its texts in code page 437 shown as UTF-8.
void Say(std::string_view label, std::string_view text) {
  std::string line(label);
  line += ": ";
  // The loop variable is unsigned char for the comparison's sake: as a signed char, a byte from
  // 0x80 up would be negative and pass for ASCII. Byte 0x81, for one, has to come out as the two
  // UTF-8 bytes of "ü".
  for (unsigned char ch : text) line += ch < 0x80 ? std::string(1, static_cast<char>(ch)) : pc::Cp437ToUtf8(ch);
  std::puts(line.c_str());
}

void SayFault(CheckResult& result, std::string_view label, std::string_view found, const Fault& fault) {
  std::string text(found);
  if (!text.empty()) text += ": ";
  text += fault.reason.empty() ? "the run would end here" : fault.reason;
  if (!fault.remedy.empty()) text += "; " + fault.remedy;
  Say(label, text + " (exit code " + std::to_string(fault.code) + ")");
  // Later faults are printed but do not replace the code, because a real run would have stopped at
  // the first.
  if (result.exitCode == 0) result.exitCode = fault.code;
}

// Works for a file that does not exist, as the path is tidied as text only: "." and ".." are
// folded without a look at the disk or at symbolic links.
std::string AbsolutePath(std::string_view dosName) {
  return std::filesystem::absolute(host::os::HostPath(dosName)).lexically_normal().string();
}

// Fills `lines` for CheckCaller and returns false when the rest of the check would have nothing to
// go by. The file is read before the command line is parsed, since the parser is given the lines
// read.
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

// The line setting of the caller's port and where it comes from:
// "DOOR_COM1=telnet:3", "DOOR32.SYS: telnet:3", "DOOR_COM1 unset: /dev/ttyS0".
std::string LineSource(int dropFileType, const std::string& setting) {
  // With drop-file type 4 the setting is reported as the drop file's own, so the environment is
  // not consulted. Otherwise only the variable's presence is tested, to tell a chosen setting from
  // the default.
  const std::string variable = "DOOR_COM" + util::NumToStr(kit::CallerInfo.comPort);
  if (dropFileType == 4) return "DOOR32.SYS: " + setting;
  return std::getenv(variable.c_str()) != nullptr ? variable + "=" + setting : variable + " unset: " + setting;
}

void CheckLine(CheckResult& result, int dropFileType) {
  // Goes by what ReadDropFile left in CallerInfo, so it has to run after it and before
  // CheckScoreFile, which overwrites localMode.
  if (kit::CallerInfo.localMode) {
    Say("line", "none: the drop file gives a local run (COM port or speed 0)");
    return;
  }
  // InspectLine counts ports from 0: COM1 is port 0, COM2 port 1. A comPort of 0 would wrap round
  // to 65535 here, hence the return for a local run first.
  const auto port = static_cast<std::uint16_t>(kit::CallerInfo.comPort - 1);
  const host::line::LineInspection line = host::line::InspectLine(port);
  const std::string found = "COM" + util::NumToStr(kit::CallerInfo.comPort) + ", " +
                            LineSource(dropFileType, line.setting) + ": " + line.found;
  if (line.usable) {
    Say("line", found);
    return;
  }
  // The inspection reports its finding instead of ending the run, so the fault is put together
  // here; its code 5 must stay the one that --help gives for a line that could not be opened.
  SayFault(result, "line", found,
           Fault{5, "the line could not be opened",
                 "check DOOR_COM" + util::NumToStr(kit::CallerInfo.comPort) +
                     ": the device exists and is readable and writable, or the descriptor is really open"});
}

// A local login has neither drop file nor line, so it is answered before the drop file's type is
// looked at. Otherwise the caller, node and line are reported only after the drop file was read,
// because they come from it; when reading fails, the line is left out, its port being unknown.
void CheckCaller(CheckResult& result, const door::DoorConfigLines& lines) {
  if (kit::CallerInfo.localLoginRequested) {
    Say("drop file", "none: /L logs in at the local console");
    Say("node", util::NumToStr(kit::CallerInfo.nodeNumber));
    Say("line", "none: a local run");
    return;
  }
  const int type = util::StrToNum(lines.dropFileTypeText);
  const std::string path = door::DropFilePath(type, lines);
  const std::string found = "type " + util::NumToStr(type) + ", " + AbsolutePath(path);
  if (const auto fault = Rehearse([&] { door::ReadDropFile(type, lines); })) {
    SayFault(result, "drop file", found, *fault);
    return;
  }
  Say("drop file", found);
  Say("caller", kit::CallerInfo.userName.str() + ", " + door::MinutesText(kit::CallerInfo.timeLeftMinutes) + " left");
  Say("node", util::NumToStr(kit::CallerInfo.nodeNumber));
  CheckLine(result, type);
}

// Whether the log could be appended to, learnt without writing: a file that
// is there opened for appending and closed again, a file yet to be made by
// its directory's permission.
bool LogWritable(const std::filesystem::path& file) {
  // Making a new file takes write and search permission on its directory, hence both flags.
  if (access(file.c_str(), F_OK) != 0) return access(file.parent_path().c_str(), W_OK | X_OK) == 0;
  // Without O_CREAT nothing is made, and without O_TRUNC nothing is lost. O_NONBLOCK keeps a named
  // pipe without a reader from holding the check up, and O_NOCTTY keeps a terminal from becoming
  // the controlling one.
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Takes no CheckResult, since a log that cannot be written does not stop the door and must not
// change the exit code.
void CheckLog() {
  const std::string file = host::os::DoorLogFileName();
  if (file.empty()) {
    Say("log", "none (DOOR_LOG is empty)");
    return;
  }
  const std::filesystem::path path = std::filesystem::absolute(file).lexically_normal();
  // The errno shown is the one of the call that failed in LogWritable; another system call put
  // between the two could replace it.
  Say("log", path.string() + (LogWritable(path) ? ", writable"
                                                : std::string(", not writable (") + std::strerror(errno) +
                                                      "): the door runs without its log"));
}

void CheckScoreFile(CheckResult& result) {
  // Whatever the score file's reports send as door output stays on the
  // local screen: the line is not open.
  kit::CallerInfo.localMode = true;
  const auto fault = Rehearse([] { LoadEditorConfig(); });
  // Without a fifth line there is no directory to name, so the path is left empty. When only the
  // file is missing, dataPath is already set and the path is shown, which helps to correct the
  // line.
  const std::string path = Editor.dataPath.empty() && fault && fault->code == 2 ? "" : AbsolutePath(ScoreFileName());
  if (fault) {
    Fault shown = *fault;
    // An I/O error stop brings no remedy of its own, so one is added to a copy of the fault. With
    // records of 44 bytes, 88 bytes are two records, while 100 leave 12 over.
    if (shown.code == 100 && shown.remedy.empty())
      shown.remedy = "STAKKA.DAT is empty or its size is not a multiple of 44 bytes";
    SayFault(result, "STAKKA.DAT", path, shown);
    return;
  }
  Say("STAKKA.DAT", path + ", " + util::NumToStr(Editor.recordCount) + " records, the door may write it");
}

}  // namespace

// A value is the exit code for main to return at once; none means that the run goes on. Help wins
// when both switches are given.
std::optional<int> AnswerInformationSwitch(const std::vector<std::string>& parameters) {
  if (HasParameter(parameters, "--help") || HasParameter(parameters, "-h")) {
    std::string usage(kUsage);
    // The placeholder goes together with its line end, because each line of LongOptionsHelp()
    // brings its own. "{options}" must stay in kUsage: without it find() gives npos and replace()
    // throws.
    usage.replace(usage.find("{options}\n"), std::string_view("{options}\n").size(), LongOptionsHelp());
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  if (HasParameter(parameters, "--version")) {
    // SKORPAD_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time.
    std::puts("skorpad " SKORPAD_VERSION " (Zandrell Stakka Editor)");
    return 0;
  }
  return std::nullopt;
}

bool CheckRequested(const std::vector<std::string>& parameters) { return HasParameter(parameters, "--check"); }

void PrepareRun(const std::vector<std::string>& parameters) {
  screen::AnsiInit();
  door::DoorKitInit();
  // The door kit runs under the editor's own name and configuration file.
  kit::DoorSettings.programName = "Zandrell Stakka Editor";
  // Has to be set before CheckConfiguration, which shows this name as the file that was read.
  kit::DoorSettings.configFileName = "SKORPAD.CFG";
  host::os::SetDoorLogFileName("SKORPAD.LOG");
  door::SetCommandLine(parameters);
}

int CheckSetUp(const std::vector<std::string>& parameters) {
  std::vector<std::string> doorParameters = parameters;
  // The switch is the check's own, so the door kit's parser gets the command line without it, as
  // in the run being rehearsed.
  std::erase(doorParameters, "--check");
  PrepareRun(doorParameters);
  host::os::TurnDoorLogOff();
  // Set before the first stage, because Rehearse depends on an exit arriving as a ProgramExit it
  // can catch.
  host::os::RehearseExits(true);
  CheckResult result;
  door::DoorConfigLines lines;
  if (CheckConfiguration(result, lines)) {
    CheckCaller(result, lines);
    Say("character set", host::line::CallerSpeaksUtf8() ? "utf8" : "cp437");
    CheckLog();
    // Comes last, as it forces localMode on.
    CheckScoreFile(result);
  }
  Say("result",
      result.exitCode == 0 ? "all well" : "the run would end with exit code " + std::to_string(result.exitCode));
  return result.exitCode;
}

}  // namespace editor
