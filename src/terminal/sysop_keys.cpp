#include "terminal/sysop_keys.h"

#include <string>

#include "host/loop/idle_wait.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/watch/node_socket.h"
#include "kit/settings.h"
#include "pc/pc_keys.h"
#include "screen/console_copy.h"
#include "serial/fossil_port.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/status_bar.h"

namespace terminal {

namespace {

using pc::kBackspace;
using pc::kEnter;
using namespace pc::scan;

// Drops the line: DTR down, and when the modem keeps the carrier the Hayes
// escape and an on-hook command, then DTR down once more.
[[noreturn]] void HangUp() {
  kit::DoorState.hangUpRequested = true;
  host::os::SetEndReason(host::os::TerminateSignalled() ? "terminated (" + host::os::TerminatingSignalName() + ")"
                                                        : "the sysop hung up");
  if (kit::CallerInfo.localMode) host::os::Exit(host::os::ExitCode::ended);
  serial::FossilSetDtr(false);
  host::loop::Delay(2000);
  if (serial::FossilCarrier()) {
    ModemWrite("+++");
    host::loop::Delay(1000);
    ModemWrite("ATH0\r");
    host::loop::Delay(1000);
  }
  serial::FossilSetDtr(false);
  host::os::Exit(host::os::ExitCode::ended);
}

[[noreturn]] void KickCaller() {
  DoorPrintLn(kit::DoorSettings.kickMessage);
  host::os::Exit(host::os::ExitCode::sentBack);
}

void ToggleBottomBar() {
  if (kit::DoorState.helpBarShown) {
    ShowStatusBar(true);
    kit::DoorState.helpBarShown = false;
  } else {
    ShowHelpBar();
  }
  kit::DoorState.sysopKeyHandled = true;
}

void StartOrEndChat() {
  kit::DoorState.sysopKeyHandled = true;
  if (kit::DoorState.chatActive) {
    kit::DoorState.chatEndRequested = true;
  } else {
    SysopChat();
  }
}

// Each side types in its own colours; the change goes to the caller only
// when the side changes, as SetColors sends nothing for the current colours.
void SetChatColours() {
  const kit::DoorSettingsRecord& s = kit::DoorSettings;
  if (kit::CallerInfo.lastKeyLocal) {
    SetColors(s.chatLocalForeground, s.chatLocalBackground);
  } else {
    SetColors(s.chatRemoteForeground, s.chatRemoteBackground);
  }
}

// A key of 0 (after a cursor key or Alt-C) echoes nothing.
std::string ChatEcho(std::uint8_t key) {
  if (key == 0) return {};
  if (key == kEnter) return "\r\n";
  if (key == kBackspace) return "\b \b";
  return std::string(1, static_cast<char>(key));
}

// How many keys the caller typed ahead are echoed in one write at most.
constexpr std::size_t kTypedAheadRun = 4096;

// The keys the chat's loop takes one by one: those the key wait changes, and
// Enter and Backspace, whose echo is not the key itself.
bool EchoedOnItsOwn(std::uint8_t key) { return ChangedByKeyWait(key) || key == kEnter || key == kBackspace; }

// After a key of the caller's, the keys already received behind it (a paste)
// up to the next that the loop takes on its own echo as they are, in one
// write, in the same colours.
void EchoTypedAhead() {
  if (kit::CallerInfo.lastKeyLocal) return;
  const std::string_view run = DoorTypedAhead(kTypedAheadRun, EchoedOnItsOwn);
  if (!run.empty()) DoorWrite(run);
}

}  // namespace

void HandleSysopKey(std::uint8_t scanCode) {
  kit::DoorState.sysopKeyHandled = false;
  switch (scanCode) {
    case kAltC: StartOrEndChat(); break;
    case kAltH: HangUp();
    case kAltZ: ToggleBottomBar(); break;
    case kAltK: KickCaller();
    default: break;
  }
}

// When the chat ends, both screens show again what they showed when it
// began: the local one from a copy, the caller's redrawn from it.
void SysopChat() {
  const screen::ConsoleCopy before = screen::CopyConsole();
  const host::watch::NodeDoing doing("chat");
  kit::DoorState.chatEndRequested = false;
  kit::DoorState.chatActive = true;
  DoorNewLine();
  host::os::DoorLog("chat started");
  DoorPrintLn("|B0|08[|03c|11hat |03m|11ode |03i|11nitiated|08]");
  DoorNewLine();
  while (!kit::DoorState.chatEndRequested) {
    std::uint8_t key = DoorGetKey();
    // DEL rubs out as Backspace does: xterm and PuTTY send it for Backspace.
    if (KeyFlags.delByte) key = kBackspace;
    SetChatColours();
    DoorWrite(ChatEcho(key));
    EchoTypedAhead();
  }
  DoorPrintLn("|08[|03c|11hat |03m|11ode |03t|11erminated|08]");
  DoorNewLine();
  screen::RestoreConsole(before);
  ModemRedrawScreen();
  kit::DoorState.chatActive = false;
  host::os::DoorLog("chat ended");
}

}  // namespace terminal
