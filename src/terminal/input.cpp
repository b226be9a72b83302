#include "terminal/input.h"

#include "door/multitasker.h"
#include "door/settings.h"
#include "host/clock.h"
#include "host/exit.h"
#include "host/keyboard.h"
#include "serial/fossil.h"
#include "terminal/status_bar.h"
#include "terminal/sysop_keys.h"
#include "util/console_helpers.h"

namespace terminal {

KeyFlagsRecord KeyFlags;

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kDel = 127;
constexpr std::uint8_t kAltH = 35;
// The pause between the checks for the rest of a caller's ESC sequence;
// four of them make the whole wait.
constexpr unsigned kEscapeWaitMs = 60;
constexpr int kEscapeWaits = 4;

bool LocalMode() { return door::CallerInfo.localMode; }

void CheckCarrier() {
  if (CarrierLost()) CarrierDropped();
}

// A termination signal ends the run as the sysop's hang-up does.
void CheckTerminate() {
  if (host::TerminateSignalled()) HandleSysopKey(kAltH);
}

void WaitForKey() {
  do {
    CheckTimeLimits();
    CheckCarrier();
    CheckTerminate();
  } while (!DoorKeyPressed());
}

// A local key is taken before a waiting character from the caller.
std::uint8_t ReadWaitingKey() {
  if (door::CallerInfo.lastKeyLocal) return host::ReadLocalKey();
  if (!LocalMode()) return serial::FossilReceive();
  return 0;
}

// Cursor and editing scan codes become their flag and the key 0; any other
// scan code is the key.
std::uint8_t DecodeScanCode(std::uint8_t scanCode) {
  bool* flag = nullptr;
  switch (scanCode) {
    case 72: flag = &KeyFlags.keyUp; break;
    case 80: flag = &KeyFlags.keyDown; break;
    case 75: flag = &KeyFlags.keyLeft; break;
    case 77: flag = &KeyFlags.keyRight; break;
    case 71: flag = &KeyFlags.keyHome; break;
    case 79: flag = &KeyFlags.keyEnd; break;
    case 83: flag = &KeyFlags.keyDelete; break;
    default: return scanCode;
  }
  *flag = true;
  return 0;
}

// The final character of a caller's ESC [ sequence: A-D and H, K become
// their flag and the key 0; any other character is the key.
std::uint8_t DecodeAnsiFinal(std::uint8_t ch) {
  bool* flag = nullptr;
  switch (ch) {
    case 'A': flag = &KeyFlags.keyUp; break;
    case 'B': flag = &KeyFlags.keyDown; break;
    case 'C': flag = &KeyFlags.keyRight; break;
    case 'D': flag = &KeyFlags.keyLeft; break;
    case 'H': flag = &KeyFlags.keyHome; break;
    case 'K': flag = &KeyFlags.keyEnd; break;
    default: return ch;
  }
  *flag = true;
  return 0;
}

// After an ESC from the caller: a cursor sequence gives its flag, ESC and
// another character give that character, ESC alone gives 27.
std::uint8_t ReadCallerEscape() {
  for (int i = 0; i < kEscapeWaits; ++i)
    if (!DoorKeyPressed()) host::Delay(kEscapeWaitMs);
  if (!DoorKeyPressed() || LocalMode() || !serial::FossilDataReady()) return kEsc;
  std::uint8_t ch = serial::FossilReceive();
  if (ch != '[') return ch;
  for (int i = 0; i < kEscapeWaits; ++i)
    if (!serial::FossilDataReady()) host::Delay(kEscapeWaitMs);
  if (serial::FossilDataReady()) ch = serial::FossilReceive();
  return DecodeAnsiFinal(ch);
}

}  // namespace

std::uint8_t DoorGetKey() {
  std::uint8_t key = 0;
  for (;;) {
    KeyFlags = {};
    WaitForKey();
    CheckCarrier();
    door::CallerInfo.lastKeyLocal = host::LocalKeyWaiting();
    key = ReadWaitingKey();
    if (key == kDel) KeyFlags.keyDelete = true;
    if (key != 0 || !door::CallerInfo.lastKeyLocal) break;
    // An extended local key: the sysop's keys first.
    const std::uint8_t scanCode = host::ReadLocalKey();
    HandleSysopKey(scanCode);
    if (door::DoorState.sysopKeyHandled && !door::DoorState.chatActive) continue;
    key = door::DoorState.sysopKeyHandled ? 0 : scanCode;
    CheckCarrier();
    key = DecodeScanCode(key);
    break;
  }
  if (key == kDel) key = 0;
  if (key == kEsc && !door::CallerInfo.lastKeyLocal) key = ReadCallerEscape();
  return key;
}

bool DoorKeyPressed() {
  const bool waiting = (!LocalMode() && serial::FossilDataReady()) || host::LocalKeyWaiting();
  if (waiting) {
    door::DoorState.lastActivityTime = host::Now();
  } else {
    door::ReleaseTimeSlice();
  }
  return waiting;
}

bool CarrierLost() {
  if (host::HangupSignalled()) return true;
  if (LocalMode()) return door::DoorState.hangUpRequested;
  return !serial::FossilCarrier();
}

[[noreturn]] void CarrierDropped() {
  util::ConsolePrint("|03c|11arrier |03d|11ropped, |03r|11eturning |03t|11o |03b|11bs |08...\r\n");
  door::ReleaseTimeSlice();
  host::Exit(10);
}

}  // namespace terminal
