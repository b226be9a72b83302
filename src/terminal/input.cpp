#include "terminal/input.h"

#include "host/clock.h"
#include "host/exit.h"
#include "host/keyboard.h"
#include "host/line_wait.h"
#include "host/pc_keys.h"
#include "host/terminal.h"
#include "kit/multitasker.h"
#include "kit/settings.h"
#include "screen/report.h"
#include "serial/fossil_port.h"
#include "terminal/status_bar.h"
#include "terminal/sysop_keys.h"

namespace terminal {

KeyFlagsRecord KeyFlags;

namespace {

using host::kDel;
using host::kEsc;
// The pause between the checks for the rest of a caller's ESC sequence;
// four of them make the whole wait.
constexpr unsigned kEscapeWaitMs = 60;
constexpr int kEscapeWaits = 4;

bool LocalMode() { return kit::CallerInfo.localMode; }

void CheckCarrier() {
  if (CarrierLost()) CarrierDropped();
}

// A termination signal ends the run as the sysop's hang-up does.
void CheckTerminate() {
  if (host::TerminateSignalled()) HandleSysopKey(host::scan::kAltH);
}

// DoorKeyPressed with the time of day already read.
bool KeyPressedAt(const host::TimeOfDay& now) {
  const bool waiting = (!LocalMode() && serial::FossilDataReady()) || host::LocalKeyWaiting();
  if (waiting) {
    kit::DoorState.lastActivityTime = now;
  } else {
    kit::ReleaseTimeSlice();
  }
  return waiting;
}

// One clock read per pass serves the time limits and the activity time.
void WaitForKey() {
  host::TimeOfDay now;
  do {
    now = host::Now();
    CheckTimeLimitsAt(now);
    CheckCarrier();
    CheckTerminate();
  } while (!KeyPressedAt(now));
}

// The caller's ESC wait and the end after a lost carrier pause with delays
// of their own, or not at all: the time slices they give back take no
// further time.
struct NoIdleSleep {
  NoIdleSleep() { host::SetIdleDeadline(0); }
  ~NoIdleSleep() { host::ClearIdleDeadline(); }
  NoIdleSleep(const NoIdleSleep&) = delete;
  NoIdleSleep& operator=(const NoIdleSleep&) = delete;
};

// A local key is taken before a waiting character from the caller.
std::uint8_t ReadWaitingKey() {
  if (kit::CallerInfo.lastKeyLocal) return host::ReadLocalKey();
  if (!LocalMode()) return serial::FossilReceive();
  return 0;
}

// Cursor and editing scan codes become their flag and the key 0; any other
// scan code is the key.
std::uint8_t DecodeScanCode(std::uint8_t scanCode) {
  bool* flag = nullptr;
  switch (scanCode) {
    case host::scan::kUp: flag = &KeyFlags.keyUp; break;
    case host::scan::kDown: flag = &KeyFlags.keyDown; break;
    case host::scan::kLeft: flag = &KeyFlags.keyLeft; break;
    case host::scan::kRight: flag = &KeyFlags.keyRight; break;
    case host::scan::kHome: flag = &KeyFlags.keyHome; break;
    case host::scan::kEnd: flag = &KeyFlags.keyEnd; break;
    case host::scan::kDelete: flag = &KeyFlags.keyDelete; break;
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
  const NoIdleSleep pausedByDelays;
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
    kit::CallerInfo.lastKeyLocal = host::LocalKeyWaiting();
    key = ReadWaitingKey();
    if (key == kDel) KeyFlags.keyDelete = true;
    if (key != 0 || !kit::CallerInfo.lastKeyLocal) break;
    // An extended local key: the sysop's keys first.
    const std::uint8_t scanCode = host::ReadLocalKey();
    HandleSysopKey(scanCode);
    if (kit::DoorState.sysopKeyHandled && !kit::DoorState.chatActive) continue;
    key = kit::DoorState.sysopKeyHandled ? 0 : scanCode;
    CheckCarrier();
    key = DecodeScanCode(key);
    break;
  }
  if (key == kDel) key = 0;
  if (key == kEsc && !kit::CallerInfo.lastKeyLocal) key = ReadCallerEscape();
  return key;
}

bool DoorKeyPressed() { return KeyPressedAt(host::Now()); }

bool CarrierLost() {
  if (host::HangupSignalled() || host::LocalConsoleLost()) return true;
  if (LocalMode()) return kit::DoorState.hangUpRequested;
  return !serial::FossilCarrier();
}

void EndRunWhenSignalled() {
  if (host::HangupSignalled() || host::LocalConsoleLost()) CarrierDropped();
  CheckTerminate();
}

void ResetKeyFlags() { KeyFlags = {}; }

[[noreturn]] void CarrierDropped() {
  screen::ConsolePrint("|03c|11arrier |03d|11ropped, |03r|11eturning |03t|11o |03b|11bs |08...\r\n");
  const NoIdleSleep endingNow;
  kit::ReleaseTimeSlice();
  host::Exit(10);
}

}  // namespace terminal
