// The local login: the sysop at the console gives a name; the rest of the
// caller's data are fixed values for a run without a modem.
#include <string>

#include "door/settings.h"
#include "door/startup.h"
#include "host/keyboard.h"
#include "screen/console.h"
#include "util/console_helpers.h"
#include "util/text.h"

namespace door {

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;

std::string FrameLine() {
  const std::string dot(1, static_cast<char>(249));
  return "|08" + dot + "-" + util::RepeatChar(static_cast<char>(196), 74) + "-" + dot + "\r\n";
}

void ShowLoginScreen() {
  screen::ConsoleClearWindow();
  util::ConsolePrint(FrameLine());
  util::ConsolePrint("  |07l|15ocal |07l|15ogin\r\n");
  util::ConsolePrint(FrameLine());
  util::ConsoleWriteLn("");
  util::ConsolePrint("|15e|07nter |15y|07our |15n|07ame |08(|07or <enter> for |15" + DoorSettings.sysopName.str() +
                     "|08\r\n");
  util::ConsolePrint(":|07");
}

// The console's line input at the local keyboard: typed characters are
// echoed, Backspace rubs one out, Enter ends the line.
std::string ReadKeyboardLine() {
  std::string line;
  for (;;) {
    const std::uint8_t key = host::ReadLocalKey();
    if (key == kEnter) return line;
    if (key == 0) {
      host::ReadLocalKey();  // an extended key's scan code: no character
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
  if (host::HasLocalKeyboard())
    line = ReadKeyboardLine();
  else
    host::ReadStdinLine(line);
  util::ConsoleWrite("\r\n");
  return line;
}

void SetLocalCallerData() {
  CallerInfo.userNumber = 1;
  CallerInfo.userAlias = "SysOp";
  CallerInfo.location = "Somewhere";
  CallerInfo.timeLeftMinutes = 999;
  CallerInfo.comPort = 0;
  CallerInfo.connectSpeed = 0;
  CallerInfo.portSpeed = 0;
  CallerInfo.phoneNumber = "(000)000-0000";
  CallerInfo.birthDate = "01/01/80";
  CallerInfo.localMode = true;
}

}  // namespace

void LocalLogin() {
  ShowLoginScreen();
  const std::string name = ReadLoginLine();
  if (name.empty())
    CallerInfo.userName = DoorSettings.sysopName;
  else
    CallerInfo.userName = name;
  SetLocalCallerData();
}

}  // namespace door
