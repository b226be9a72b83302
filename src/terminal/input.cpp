#include "terminal/input.h"

#include <deque>
#include <string>

#include "host/line/line_settings.h"
#include "host/loop/idle_wait.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/sysop/keyboard.h"
#include "host/sysop/sysop_terminal.h"
#include "host/watch/node_socket.h"
#include "kit/multitasker.h"
#include "kit/settings.h"
#include "pc/key_decoder.h"
#include "pc/pc_keys.h"
#include "screen/report.h"
#include "serial/fossil_port.h"
#include "terminal/status_bar.h"

namespace terminal {

KeyFlagsRecord KeyFlags;

namespace {

using pc::kBackspace;
using pc::kDel;
using pc::kEsc;
// The pause between the checks for the next byte of a caller's ESC
// sequence; four of them make the wait for one byte, fresh for each: the
// one after the ESC, the one after "[" and every one after that. The key
// decoder gives a caller's sequence up once it outgrows every key's, so the
// whole wait stays within a few seconds.
constexpr unsigned kEscapeWaitMs = 60;
constexpr int kEscapeWaits = 4;

bool LocalMode() { return kit::CallerInfo.localMode; }

// The sysop's keys the key wait serves (sysop_keys.h), wired at start-up:
// their chat waits for keys itself.
SysopKeyHandler sysopKeyHandler = nullptr;

void HandleSysopKey(std::uint8_t scanCode) { sysopKeyHandler(scanCode); }

// Local keys read while output waited for room on the line, kept for the
// key wait in the order they were typed (an extended key as 0 and its scan
// code, as the keyboard gives it).
std::deque<std::uint8_t> heldLocalKeys;

bool LocalKeyWaiting() { return !heldLocalKeys.empty() || host::sysop::LocalKeyWaiting(); }

std::uint8_t ReadLocalKey() {
  if (heldLocalKeys.empty()) return host::sysop::ReadLocalKey();
  const std::uint8_t key = heldLocalKeys.front();
  heldLocalKeys.pop_front();
  return key;
}

// The bytes of the caller's sequence that the ESC wait cut off, after the
// first: the next calls give them back as keys before what the line holds.
std::deque<std::uint8_t> heldCallerBytes;

// The caller has sent its Delete key's own sequence (ESC [ 3 ~): its DEL is
// then Backspace, as xterm and PuTTY send it.
bool callerSentDeleteSequence = false;

bool CallerKeyWaiting() { return !LocalMode() && (!heldCallerBytes.empty() || serial::FossilDataReady()); }

std::uint8_t ReadCallerByte() {
  if (heldCallerBytes.empty()) return serial::FossilReceive();
  const std::uint8_t byte = heldCallerBytes.front();
  heldCallerBytes.pop_front();
  return byte;
}

void CheckCarrier() {
  if (CarrierLost()) CarrierDropped();
}

// A termination signal ends the run as the sysop's hang-up does.
void CheckTerminate() {
  if (host::os::TerminateSignalled()) HandleSysopKey(pc::scan::kAltH);
}

// A chat that nobody can type in any more (the last watcher that typed has
// left a door without a terminal of its own) ends as on Alt-C, once the
// keys that watcher sent have been read: the chat echoes its last words,
// and an Alt-C of its own ends the chat without a second one starting.
void EndChatNobodyTypesIn() {
  if (!kit::DoorState.chatActive || host::watch::SomeoneMayType() || LocalKeyWaiting()) return;
  host::os::DoorLog("chat: nobody is left who can type at the console");
  constexpr char kAltCKeys[] = {0, static_cast<char>(pc::scan::kAltC)};
  host::sysop::QueueLocalKeys({kAltCKeys, sizeof kAltCKeys});
}

void NoteKeyActivity(std::int64_t nowMs) {
  kit::NoteActivity(nowMs);
  host::watch::NoteNodeActivity(nowMs);
}

// DoorKeyPressed with the monotonic time already read.
bool KeyPressedAt(std::int64_t nowMs) {
  const bool waiting = CallerKeyWaiting() || LocalKeyWaiting();
  if (waiting) {
    NoteKeyActivity(nowMs);
  } else {
    kit::ReleaseTimeSlice();
  }
  return waiting;
}

// One clock read per pass serves the time limits and the activity time.
void WaitForKey() {
  std::int64_t now = 0;
  do {
    now = host::os::MonotonicMs();
    CheckTimeLimitsAt(now);
    CheckCarrier();
    CheckTerminate();
    EndChatNobodyTypesIn();
  } while (!KeyPressedAt(now));
}

// The caller's ESC wait and the end after a lost carrier pause with delays
// of their own, or not at all: the time slices they give back take no
// further time.
struct NoIdleSleep {
  NoIdleSleep() { host::loop::SetIdleDeadline(0); }
  ~NoIdleSleep() { host::loop::ClearIdleDeadline(); }
  NoIdleSleep(const NoIdleSleep&) = delete;
  NoIdleSleep& operator=(const NoIdleSleep&) = delete;
};

// A local key is taken before a waiting character from the caller.
std::uint8_t ReadWaitingKey() {
  if (kit::CallerInfo.lastKeyLocal) return ReadLocalKey();
  if (!LocalMode()) return ReadCallerByte();
  return 0;
}

// Cursor and editing scan codes become their flag and the key 0; any other
// scan code is the key.
std::uint8_t DecodeScanCode(std::uint8_t scanCode) {
  bool* flag = nullptr;
  switch (scanCode) {
    case pc::scan::kUp: flag = &KeyFlags.keyUp; break;
    case pc::scan::kDown: flag = &KeyFlags.keyDown; break;
    case pc::scan::kLeft: flag = &KeyFlags.keyLeft; break;
    case pc::scan::kRight: flag = &KeyFlags.keyRight; break;
    case pc::scan::kHome: flag = &KeyFlags.keyHome; break;
    case pc::scan::kEnd: flag = &KeyFlags.keyEnd; break;
    case pc::scan::kDelete: flag = &KeyFlags.keyDelete; break;
    default: return scanCode;
  }
  *flag = true;
  return 0;
}

// Pauses until ready() holds or the wait for one byte is over.
void PauseUntil(bool (*ready)()) {
  for (int pause = 0; pause < kEscapeWaits && !ready(); ++pause) host::loop::Delay(kEscapeWaitMs);
}

// The caller's next byte if it comes within its wait, else -1.
int NextCallerByte() {
  PauseUntil(serial::FossilDataReady);
  if (!serial::FossilDataReady()) return -1;
  return serial::FossilReceive();
}

// The byte after the caller's ESC if it comes within its wait, else -1; a
// local key typed meanwhile ends the wait too and is left for the next call.
int FirstByteAfterEscape() {
  PauseUntil(DoorKeyPressed);
  if (!DoorKeyPressed() || LocalMode() || !serial::FossilDataReady()) return -1;
  return serial::FossilReceive();
}

// A byte, or the wait passing (-1), for the caller's key decoder.
void FeedCallerDecoder(pc::KeyDecoder& decoder, int next, std::string& keys) {
  if (next < 0)
    pc::DecodeKeyTimeout(decoder, keys);
  else
    pc::DecodeKeyByte(decoder, static_cast<std::uint8_t>(next), keys);
}

// The key the decoder made of the caller's ESC and what followed it: the
// cursor and editing keys give their flag, every other extended key (Insert,
// PgUp, F1, ...) is swallowed, the key is 0 either way; nothing at all (a
// sequence no key sends) is 0 too. Of the bytes a cut-off sequence gave
// back, the first is the key and the rest are held for the next calls.
std::uint8_t CallerEscapeKey(const std::string& keys) {
  if (keys.empty()) return 0;
  if (keys[0] != '\0') {
    heldCallerBytes.insert(heldCallerBytes.end(), keys.begin() + 1, keys.end());
    return static_cast<std::uint8_t>(keys[0]);
  }
  const auto scanCode = static_cast<std::uint8_t>(keys[1]);
  if (scanCode == pc::scan::kDelete) callerSentDeleteSequence = true;
  DecodeScanCode(scanCode);
  return 0;
}

// After an ESC from the caller: a key's sequence gives its flag or nothing,
// ESC and another character give that character, ESC alone gives 27.
std::uint8_t ReadCallerEscape() {
  const NoIdleSleep pausedByDelays;
  pc::KeyDecoder decoder(pc::KeyMode::Caller);
  std::string keys;
  pc::DecodeKeyByte(decoder, kEsc, keys);
  FeedCallerDecoder(decoder, FirstByteAfterEscape(), keys);
  while (pc::KeyDecoderPending(decoder)) FeedCallerDecoder(decoder, NextCallerByte(), keys);
  return CallerEscapeKey(keys);
}

enum class DelMeaning : std::uint8_t { deleteKey, backspace, unsettled };

// DOOR_DEL; auto is Backspace for a caller who speaks UTF-8 (a Linux
// terminal, PuTTY) or has sent ESC [ 3 ~ for Delete, and otherwise unsettled.
DelMeaning CallerDelMeaning() {
  switch (host::line::CallerDelSetting()) {
    case host::line::DelSetting::deletes: return DelMeaning::deleteKey;
    case host::line::DelSetting::backspace: return DelMeaning::backspace;
    case host::line::DelSetting::automatic: break;
  }
  const bool backspace = host::line::CallerSpeaksUtf8() || callerSentDeleteSequence;
  return backspace ? DelMeaning::backspace : DelMeaning::unsettled;
}

// The byte DEL as a key: the Backspace key, or 0 with keyDelete. The sysop's
// (the local keyboard gives Backspace as 8 already) is left unsettled.
std::uint8_t DelKey() {
  KeyFlags.delByte = true;
  const DelMeaning meaning = kit::CallerInfo.lastKeyLocal ? DelMeaning::unsettled : CallerDelMeaning();
  if (meaning == DelMeaning::backspace) return kBackspace;
  KeyFlags.keyDelete = true;
  KeyFlags.delRubsOutPastEnd = meaning == DelMeaning::unsettled;
  return 0;
}

}  // namespace

void RegisterSysopKeys(SysopKeyHandler handler) { sysopKeyHandler = handler; }

std::uint8_t DoorGetKey() {
  std::uint8_t key = 0;
  for (;;) {
    KeyFlags = {};
    WaitForKey();
    CheckCarrier();
    kit::CallerInfo.lastKeyLocal = LocalKeyWaiting();
    key = ReadWaitingKey();
    if (key != 0 || !kit::CallerInfo.lastKeyLocal) break;
    // An extended local key: the sysop's keys first.
    const std::uint8_t scanCode = ReadLocalKey();
    HandleSysopKey(scanCode);
    if (kit::DoorState.sysopKeyHandled && !kit::DoorState.chatActive) continue;
    key = kit::DoorState.sysopKeyHandled ? 0 : scanCode;
    CheckCarrier();
    key = DecodeScanCode(key);
    KeyFlags.localScanCode = key != 0;
    break;
  }
  if (key == kDel) key = DelKey();
  if (key == kEsc && !kit::CallerInfo.lastKeyLocal) {
    key = ReadCallerEscape();
    CheckTimeLimits();  // the wait may have outlasted a limit
  }
  return key;
}

bool DoorKeyPressed() { return KeyPressedAt(host::os::MonotonicMs()); }

bool ChangedByKeyWait(std::uint8_t byte) { return byte == 0 || byte == kEsc || byte == kDel; }

std::string_view DoorTypedAhead(std::size_t most, bool (*endsRun)(std::uint8_t)) {
  if (LocalMode() || LocalKeyWaiting()) return {};
  const std::string_view keys = serial::FossilReceiveRun(most, endsRun);
  if (!keys.empty()) NoteKeyActivity(host::os::MonotonicMs());
  return keys;
}

bool CarrierLost() {
  if (host::os::HangupSignalled() || host::sysop::SysopTerminalLost()) return true;
  if (LocalMode()) return kit::DoorState.hangUpRequested;
  return !serial::FossilCarrier();
}

void EndRunWhenSignalled() {
  host::os::EndByInterruptWhenSignalled();
  if (host::os::HangupSignalled() || host::sysop::SysopTerminalLost()) CarrierDropped();
  CheckTerminate();
}

namespace {

// A local key while output waits: the sysop's keys that end the run or only
// touch the local screen are taken; other keys, and the chat, are held for
// the next key wait.
void ServeSysopKeyWhileSending() {
  if (!host::sysop::LocalKeyWaiting()) return;
  const std::uint8_t key = host::sysop::ReadLocalKey();
  if (key != 0) {
    heldLocalKeys.push_back(key);
    return;
  }
  const std::uint8_t scanCode = host::sysop::ReadLocalKey();
  if (scanCode == pc::scan::kAltH || scanCode == pc::scan::kAltK || scanCode == pc::scan::kAltZ) {
    HandleSysopKey(scanCode);
  } else {
    heldLocalKeys.insert(heldLocalKeys.end(), {0, scanCode});
  }
}

}  // namespace

bool WaitForRoomOnLine() {
  static bool waiting = false;
  if (waiting || CarrierLost()) return false;
  struct Waiting {
    Waiting() { waiting = true; }
    ~Waiting() { waiting = false; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
  } guard;
  CheckTimeLimits();
  CheckTerminate();
  ServeSysopKeyWhileSending();
  host::loop::WaitForLineRoom();
  return true;
}

void ResetInputState() {
  KeyFlags = {};
  heldLocalKeys.clear();
  heldCallerBytes.clear();
  callerSentDeleteSequence = false;
}

namespace {

// Why the line counts as lost: the BBS's hang-up signal, the sysop's terminal
// gone, or the caller gone.
std::string_view CarrierLostReason() {
  if (host::os::HangupSignalled()) return "hang-up signal (SIGHUP)";
  if (host::sysop::SysopTerminalLost()) return "the sysop's terminal has gone";
  return "carrier lost";
}

}  // namespace

[[noreturn]] void CarrierDropped() {
  host::os::SetEndReason(CarrierLostReason());
  screen::ConsolePrint("|03c|11arrier |03d|11ropped, |03r|11eturning |03t|11o |03b|11bs |08...\r\n");
  const NoIdleSleep endingNow;
  kit::ReleaseTimeSlice();
  host::os::Exit(host::os::ExitCode::carrierLost);
}

}  // namespace terminal
