#include "door/door_config.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "door/startup.h"
#include "host/exit.h"
#include "host/files.h"
#include "kit/settings.h"
#include "screen/console.h"
#include "screen/console_helpers.h"
#include "screen/report.h"
#include "util/file_helpers.h"
#include "util/text.h"

namespace door {

namespace {

constexpr std::size_t kParameterSlots = 15;
constexpr std::size_t kConfigLineLength = 60;

std::vector<std::string> commandLine;

// A directory name gets its closing backslash; an empty one becomes "\".
void EndWithBackslash(util::BoundedString<60>& path) {
  if (path.empty() || path.str().back() != '\\') path = path.str() + "\\";
}

void ReadConfigLines(host::TextFile& file, DoorConfigLines& lines) {
  for (util::BoundedString<60>* field :
       {&lines.dropFileTypeText, &lines.dropPath, &lines.sysopNameText, &lines.bbsNameText}) {
    if (host::TextAtEnd(file)) {
      host::CloseTextFile(file);
      StartupFailure("|03n|11ot enough lines in .cfg file!  read the docs!\r\n", 2);
    }
    *field = host::ReadTextLine(file, kConfigLineLength);
  }
}

// The switch letter of a parameter, or 0 when it is not a switch.
char SwitchLetter(std::string_view entry) {
  if (entry.size() < 2 || (entry[0] != '/' && entry[0] != '-')) return 0;
  return entry[1];
}

void ApplySwitch(std::string_view entry, DoorConfigLines& lines) {
  switch (SwitchLetter(entry)) {
    case 'L':
      kit::CallerInfo.localLoginRequested = true;
      break;
    case 'N':
      kit::CallerInfo.nodeNumber = static_cast<std::uint8_t>(util::StrToNum(entry.substr(2)));
      break;
    case 'P':
      lines.dropPath = entry.substr(2, 32);
      break;
    case '?':
      ShowDoorHelp();
  }
}

}  // namespace

void SetCommandLine(const std::vector<std::string>& parameters) { commandLine = parameters; }

void ReadDoorConfig(DoorConfigLines& lines) {
  const std::string name = kit::DoorSettings.configFileName.str();
  if (!util::FileExists(name)) StartupFailure("|03u|11nable to find |07" + name + "|11!\r\n", 1);
  host::TextFile file;
  screen::OpenTextWithRetry(name, file);
  ReadConfigLines(file, lines);
  host::CloseTextFile(file);
  const std::int32_t type = util::StrToNum(lines.dropFileTypeText);
  if (type < 1 || type > 3) StartupFailure("|03i|11nvalid drop file type on line 1 of config file!\r\n", 2);
  EndWithBackslash(lines.dropPath);
  kit::DoorSettings.sysopName = lines.sysopNameText;
  kit::DoorSettings.bbsName = lines.bbsNameText;
}

void ParseDoorCommandLine(DoorConfigLines& lines) {
  kit::CallerInfo.localLoginRequested = false;
  kit::CallerInfo.localMode = false;
  std::array<util::BoundedString<35>, kParameterSlots> entries;
  const std::size_t count = std::min(commandLine.size(), kParameterSlots);
  for (std::size_t i = 0; i < count; ++i) entries[i] = util::UpperCaseText(commandLine[i]);
  kit::CallerInfo.nodeNumber = 1;
  for (std::size_t i = 0; i < count; ++i) {
    ApplySwitch(entries[i], lines);
    if (kit::CallerInfo.nodeNumber == 0) kit::CallerInfo.nodeNumber = 1;
  }
  EndWithBackslash(lines.dropPath);
}

[[noreturn]] void ShowDoorHelp() {
  screen::ConsoleWriteLn("");
  screen::ConsolePrint("|08[|11c|03ommand |11l|03ine |11h|03elp|08]\r\n");
  screen::ConsoleWriteLn("");
  screen::ConsolePrint(" |07usage: |11DOOR.EXE |03[|08{|11-/|08}|03][|11command|03][|11paramaters|03]\r\n");
  screen::ConsoleWriteLn("");
  screen::ConsolePrint(" |07note: both \"/\" and \"-\" will work as the command line prefix\r\n");
  screen::ConsoleWriteLn("");
  screen::ConsoleSetForeground(7);
  for (std::string_view line : {" Paramaters:", "", "   /L               : local mode (no modem i/o)",
                                "   /N<node #>       : load node <node #>", "   /P<path>         : specify drop file path",
                                "   /?               : this help screen", ""})
    screen::ConsoleWriteLn(line);
  host::Exit(0);
}

}  // namespace door
