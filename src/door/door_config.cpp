/*
 * Turns the door's configuration file and command line into start-up settings. The drop-file type
 * and directory stay in the DoorConfigLines passed in, the sysop and BBS names go to
 * kit::DoorSettings, and the node and local login go to kit::CallerInfo. SetCommandLine must run
 * before ParseDoorCommandLine, which reads the parameters it stored. ReadDoorConfig must also come
 * before the parse, because both set the drop path and /P is meant to replace the file's second
 * line. Faults in the file are reported through StartupFailure with an exit code, while /? ends
 * the program from within the parse.
 */
#include "door/door_config.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "door/drop_file.h"
#include "door/startup_failure.h"
#include "door/text_files.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/text_file.h"
#include "kit/settings.h"
#include "screen/console.h"
#include "screen/report.h"
#include "util/file_helpers.h"
#include "util/text.h"

namespace door {

namespace {

constexpr std::size_t kParameterSlots = 15;
constexpr std::size_t kConfigLineLength = 60;

// Kept in its original spelling, since a Linux path given with /P depends on its case.
std::vector<std::string> commandLine;

// A DOS directory is held in the 60 characters of a configuration line and
// the 32 that /P gives it; a Linux one, starting with "/", is kept whole up
// to the 255 characters of a file name.
constexpr std::size_t kDosSwitchPathLength = 32;

using util::IsLinuxPath;

std::string DirectoryName(std::string_view path, std::size_t dosCapacity) {
  return std::string(path.substr(0, IsLinuxPath(path) ? kDropPathCapacity : dosCapacity));
}

// A directory name gets its closing backslash (a Linux one its "/"); an empty
// one becomes "\".
void EndWithBackslash(DropPath& path) {
  // A closed path is left alone, so both readers may call this on the same path. "C:\BBS" becomes
  // "C:\BBS\" and "/bbs" becomes "/bbs/".
  const std::string& text = path.str();
  const bool linuxPath = IsLinuxPath(text);
  const bool closed = !text.empty() && (text.back() == '\\' || (linuxPath && text.back() == '/'));
  if (!closed) path = DirectoryName(text + (linuxPath ? "/" : "\\"), kConfigLineLength);
}

void ReadConfigLines(host::os::TextFile& file, DoorConfigLines& lines) {
  // The end is tested before each read, so a missing line is a fault while an empty one is
  // accepted.
  const auto nextLine = [&file](std::size_t capacity) {
    if (host::os::TextAtEnd(file)) {
      host::os::CloseTextFile(file);
      const std::string name = kit::DoorSettings.configFileName.str();
      StartupFailure("|03n|11ot enough lines in .cfg file!  read the docs!\r\n", host::os::ExitCode::configInvalid,
                     name + " is shorter than four lines", name + " needs at least four lines (five for the editor)");
    }
    return host::os::ReadTextLine(file, capacity);
  };
  lines.dropFileTypeText = nextLine(kConfigLineLength);
  // Read at the full 255 because only the text shows which kind of path it is; DirectoryName then
  // cuts a DOS one to 60.
  lines.dropPath = DirectoryName(nextLine(kDropPathCapacity), kConfigLineLength);
  lines.sysopNameText = nextLine(kConfigLineLength);
  lines.bbsNameText = nextLine(kConfigLineLength);
}

// The switch letter of a parameter, or 0 when it is not a switch.
char SwitchLetter(std::string_view entry) {
  // A lone "/" or a plain word gives 0, which matches no case in ApplySwitch and is ignored.
  if (entry.size() < 2 || (entry[0] != '/' && entry[0] != '-')) return 0;
  return entry[1];
}

// entry is the parameter as the table holds it; parameter is all of it.
void ApplySwitch(std::string_view entry, std::string_view parameter, DoorConfigLines& lines) {
  switch (SwitchLetter(entry)) {
    case 'L': kit::CallerInfo.localLoginRequested = true; break;
    // "/N12" gives 12. The cast keeps the low eight bits, so "/N256" gives 0, which
    // ParseDoorCommandLine turns into 1.
    case 'N': kit::CallerInfo.nodeNumber = static_cast<std::uint8_t>(util::StrToNum(entry.substr(2))); break;
    // Taken from parameter because entry is upper-cased and cut to 35 characters.
    case 'P': lines.dropPath = DirectoryName(parameter.substr(2), kDosSwitchPathLength); break;
    case '?': ShowDoorHelp();
  }
}

}  // namespace

void SetCommandLine(const std::vector<std::string>& parameters) { commandLine = parameters; }

void ReadDoorConfig(DoorConfigLines& lines) {
  const std::string name = kit::DoorSettings.configFileName.str();
  if (!util::FileExists(name))
    StartupFailure("|03u|11nable to find |07" + name + "|11!\r\n", host::os::ExitCode::configNotFound,
                   name + " not found", "start the door in the directory that holds " + name);
  host::os::TextFile file;
  OpenTextWithRetry(name, file);
  ReadConfigLines(file, lines);
  host::os::CloseTextFile(file);
  // A line that is no number reads as 0, which no drop-file format uses, so it fails like an
  // unknown type.
  const std::int32_t type = util::StrToNum(lines.dropFileTypeText);
  if (DropFileFormatOf(type) == nullptr)
    StartupFailure("|03i|11nvalid drop file type on line 1 of config file!\r\n", host::os::ExitCode::configInvalid,
                   "invalid drop file type on line 1 of " + name, "put " + DropFileTypesText() + " on line 1");
  EndWithBackslash(lines.dropPath);
  kit::DoorSettings.sysopName = lines.sysopNameText;
  kit::DoorSettings.bbsName = lines.bbsNameText;
}

// Must run before the drop file is read: DropFileName builds the file's name from this node
// number, and the reader may then set localMode and the node itself.
void ParseDoorCommandLine(DoorConfigLines& lines) {
  kit::CallerInfo.localLoginRequested = false;
  kit::CallerInfo.localMode = false;
  std::array<util::BoundedString<35>, kParameterSlots> entries;
  const std::size_t count = std::min(commandLine.size(), kParameterSlots);
  for (std::size_t i = 0; i < count; ++i) entries[i] = util::UpperCaseText(commandLine[i]);
  kit::CallerInfo.nodeNumber = 1;
  for (std::size_t i = 0; i < count; ++i) {
    ApplySwitch(entries[i], commandLine[i], lines);
    if (kit::CallerInfo.nodeNumber == 0) kit::CallerInfo.nodeNumber = 1;
  }
  // /P may have put in an unclosed path. DropFilePath simply appends the file name, so
  // "/bbs/node1" would otherwise lead to "/bbs/node1DOOR.SYS".
  EndWithBackslash(lines.dropPath);
}

// The help screen is no event of a run: none of it goes to the log.
[[noreturn]] void ShowDoorHelp() {
  // Comes first because Exit writes an end line to the log.
  host::os::TurnDoorLogOff();
  screen::ConsoleWriteLn("");
  screen::ConsolePrint("|08[|11c|03ommand |11l|03ine |11h|03elp|08]\r\n");
  screen::ConsoleWriteLn("");
  screen::ConsolePrint(" |07usage: |11DOOR.EXE |03[|08{|11-/|08}|03][|11command|03][|11paramaters|03]\r\n");
  screen::ConsoleWriteLn("");
  screen::ConsolePrint(" |07note: both \"/\" and \"-\" will work as the command line prefix\r\n");
  screen::ConsoleWriteLn("");
  screen::ConsoleSetForeground(7);
  for (std::string_view line :
       {" Paramaters:", "", "   /L               : local mode (no modem i/o)",
        "   /N<node #>       : load node <node #>", "   /P<path>         : specify drop file path",
        "   /?               : this help screen", ""})
    screen::ConsoleWriteLn(line);
  host::os::Exit(host::os::ExitCode::ended);
}

}  // namespace door
