#include "door/local_login.h"

#include <string>

#include "host/sysop/keyboard.h"
#include "kit/settings.h"
#include "pc/pc_keys.h"
#include "screen/console.h"
#include "screen/report.h"
#include "terminal/input.h"
#include "util/text.h"

namespace door {

namespace {

using pc::kBackspace;
using pc::kEnter;

std::string FrameLine() {
  const std::string dot(1, static_cast<char>(249));
  return "|08" + dot + "-" + util::RepeatChar(static_cast<char>(196), 74) + "-" + dot + "\r\n";
}

// The login's screen is shown (on standard output too when headless, where
// a script answers it) but is no report: the door log leaves it out.
constexpr screen::ReportLogging kShownOnly = screen::ReportLogging::shownOnly;

void ShowLoginScreen() {
  screen::ConsoleClearWindow();
  screen::ConsolePrint(FrameLine(), kShownOnly);
  screen::ConsolePrint("  |07l|15ocal |07l|15ogin\r\n", kShownOnly);
  screen::ConsolePrint(FrameLine(), kShownOnly);
  screen::ConsoleWriteLn("", kShownOnly);
  screen::ConsolePrint(
      "|15e|07nter |15y|07our |15n|07ame |08(|07or <enter> for |15" + kit::DoorSettings.sysopName.str() + "|08\r\n",
      kShownOnly);
  screen::ConsolePrint(":|07", kShownOnly);
}

// The console's line input at the local keyboard: typed characters are
// echoed, Backspace rubs one out, Enter ends the line.
// A key read ends the wait as every wait ends: a signal or a lost terminal
// ends the run (the keyboard answers 0 then).
std::uint8_t ReadLoginKey() {
  const std::uint8_t key = host::sysop::ReadLocalKey();
  terminal::EndRunWhenSignalled();
  return key;
}

std::string ReadKeyboardLine() {
  std::string line;
  for (;;) {
    const std::uint8_t key = ReadLoginKey();
    if (key == kEnter) return line;
    if (key == 0) {
      ReadLoginKey();  // an extended key's scan code: no character
    } else if (key == kBackspace) {
      if (line.empty()) continue;
      line.pop_back();
      for (std::uint8_t ch : {kBackspace, std::uint8_t{' '}, kBackspace}) screen::ConsolePutChar(ch);
    } else if (key >= ' ' && line.size() < util::kMaxText) {
      line.push_back(static_cast<char>(key));
      screen::ConsolePutChar(key);
    }
  }
}

std::string ReadLoginLine() {
  std::string line;
  if (host::sysop::HasLocalKeyboard())
    line = ReadKeyboardLine();
  else if (!host::sysop::ReadStdinLine(line, util::kMaxText))
    terminal::EndRunWhenSignalled();
  screen::ConsoleWrite("\r\n", kShownOnly);
  return line;
}

void SetLocalCallerData() {
  kit::CallerInfo.userNumber = 1;
  kit::CallerInfo.userAlias = "SysOp";
  kit::CallerInfo.location = "Somewhere";
  kit::CallerInfo.timeLeftMinutes = 999;
  kit::CallerInfo.comPort = 0;
  kit::CallerInfo.connectSpeed = 0;
  kit::CallerInfo.portSpeed = 0;
  kit::CallerInfo.phoneNumber = "(000)000-0000";
  kit::CallerInfo.birthDate = "01/01/80";
  kit::CallerInfo.localMode = true;
}

}  // namespace

void LocalLogin() {
  ShowLoginScreen();
  const std::string name = ReadLoginLine();
  if (name.empty())
    kit::CallerInfo.userName = kit::DoorSettings.sysopName;
  else
    kit::CallerInfo.userName = name;
  SetLocalCallerData();
}

}  // namespace door
