#include "terminal/sysop_keys.h"

#include <string>

#include "door/settings.h"
#include "host/clock.h"
#include "host/exit.h"
#include "serial/fossil.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/status_bar.h"

namespace terminal {

namespace {

constexpr std::uint8_t kAltH = 35;
constexpr std::uint8_t kAltK = 37;
constexpr std::uint8_t kAltZ = 44;
constexpr std::uint8_t kAltC = 46;

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kReturn = 13;

// Drops the line: DTR down, and when the modem keeps the carrier the Hayes
// escape and an on-hook command, then DTR down once more.
[[noreturn]] void HangUp() {
  door::DoorState.hangUpRequested = true;
  if (door::CallerInfo.localMode) host::Exit(0);
  serial::FossilSetDtr(false);
  host::Delay(2000);
  if (serial::FossilCarrier()) {
    ModemWrite("+++");
    host::Delay(1000);
    ModemWrite("ATH0\r");
    host::Delay(1000);
  }
  serial::FossilSetDtr(false);
  host::Exit(0);
}

[[noreturn]] void KickCaller() {
  DoorPrintLn(door::DoorSettings.kickMessage);
  host::Exit(69);
}

void ToggleBottomBar() {
  if (door::DoorState.helpBarShown) {
    ShowStatusBar(true);
    door::DoorState.helpBarShown = false;
  } else {
    ShowHelpBar();
  }
  door::DoorState.sysopKeyHandled = true;
}

void StartOrEndChat() {
  door::DoorState.sysopKeyHandled = true;
  if (door::DoorState.chatActive) {
    door::DoorState.chatEndRequested = true;
  } else {
    SysopChat();
  }
}

// Each side types in its own colours; the change goes to the caller only
// when the side changes, as SetColors sends nothing for the current colours.
void SetChatColours() {
  const door::DoorSettingsRecord& s = door::DoorSettings;
  if (door::CallerInfo.lastKeyLocal) {
    SetColors(s.chatLocalForeground, s.chatLocalBackground);
  } else {
    SetColors(s.chatRemoteForeground, s.chatRemoteBackground);
  }
}

// A key of 0 (after a cursor key or Alt-C) writes nothing: DoorWrite drops it.
void EchoChatKey(std::uint8_t key) {
  DoorWrite(std::string(1, static_cast<char>(key)));
  if (key == kReturn) DoorWrite("\n");
  if (key == kBackspace) DoorWrite(" \b");
}

}  // namespace

void HandleSysopKey(std::uint8_t scanCode) {
  door::DoorState.sysopKeyHandled = false;
  switch (scanCode) {
    case kAltC:
      StartOrEndChat();
      break;
    case kAltH:
      HangUp();
    case kAltZ:
      ToggleBottomBar();
      break;
    case kAltK:
      KickCaller();
    default:
      break;
  }
}

void SysopChat() {
  door::DoorState.chatEndRequested = false;
  door::DoorState.chatActive = true;
  DoorNewLine();
  DoorPrintLn("|B0|08[|03c|11hat |03m|11ode |03i|11nitiated|08]");
  DoorNewLine();
  while (!door::DoorState.chatEndRequested) {
    const std::uint8_t key = DoorGetKey();
    SetChatColours();
    EchoChatKey(key);
  }
  DoorPrintLn("|08[|03c|11hat |03m|11ode |03t|11erminated|08]");
  DoorNewLine();
  door::DoorState.chatActive = false;
}

}  // namespace terminal
