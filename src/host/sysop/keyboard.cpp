#include "host/sysop/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>

#include "host/os/clock.h"
#include "host/os/exit.h"
#include "host/sysop/sysop_state.h"
#include "host/sysop/sysop_terminal.h"
#include "pc/cp437.h"
#include "pc/key_decoder.h"
#include "pc/utf8.h"

namespace host::sysop {

namespace {

constexpr int kKeyWaitSliceMs = 100;

// The sysop's terminal as the PC keyboard: its bytes are decoded into PC
// keys and queued until read.
class TerminalKeyboard final : public Keyboard {
 public:
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
};

TerminalKeyboard terminalKeyboard;

Keyboard& CurrentKeyboard() { return Sysop().keys.installed != nullptr ? *Sysop().keys.installed : terminalKeyboard; }

void QueueKeys(std::string_view keys) {
  for (char key : keys) Sysop().keys.decodedKeys.push_back(static_cast<std::uint8_t>(key));
}

void DecodeBytes(const std::uint8_t* bytes, std::size_t count) {
  std::string keys;
  for (std::size_t i = 0; i < count; ++i) pc::DecodeKeyByte(Sysop().keys.decoder, bytes[i], keys);
  QueueKeys(keys);
  Sysop().keys.lastByteTime = os::MonotonicMs();
}

}  // namespace

int KeySequenceWaitLeft() {
  if (!pc::KeyDecoderPending(Sysop().keys.decoder)) return -1;
  const std::int64_t left = Sysop().keys.lastByteTime + pc::kKeySequenceWaitMs - os::MonotonicMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

namespace {

void EndSequenceWaitWhenOver() {
  if (KeySequenceWaitLeft() != 0) return;
  std::string keys;
  pc::DecodeKeyTimeout(Sysop().keys.decoder, keys);
  QueueKeys(keys);
}

// Takes in what the terminal has sent so far, without waiting. End of file,
// an I/O error or a hang-up means the terminal is gone.
void ReadTerminalInput() {
  while (TerminalUsable()) {
    pollfd p{kTerminalInputFd, POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if ((p.revents & POLLIN) == 0) {
      TerminalLost();
      break;
    }
    std::uint8_t bytes[256];
    const ssize_t got = read(kTerminalInputFd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      TerminalLost();
      break;
    }
    DecodeBytes(bytes, static_cast<std::size_t>(got));
  }
  EndSequenceWaitWhenOver();
}

// The screen is drawn when a key wait finds nothing to do; a caller who types
// without a pause would keep it from the sysop, so while keys keep coming it
// is drawn at this interval too.
constexpr std::int64_t kBusyDrawIntervalMs = 100;

void DrawWhenDue(std::int64_t now) {
  if (now - Sysop().keys.lastBusyDraw < kBusyDrawIntervalMs) return;
  Sysop().keys.lastBusyDraw = now;
  RenderScreen();
}

// The key wait asks several times per key from the caller; the terminal is
// looked at no more often than this, which no typist can notice.
constexpr std::int64_t kTerminalLookIntervalMs = 1;

void LookAtTerminalWhenDue(std::int64_t now) {
  if (!Sysop().keys.decodedKeys.empty() || now - Sysop().keys.lastTerminalLook < kTerminalLookIntervalMs) return;
  Sysop().keys.lastTerminalLook = now;
  ReadTerminalInput();
}

// One clock reading serves both looks: the key wait asks several times per
// key.
bool TerminalKeyboard::KeyWaiting() {
  const std::int64_t now = os::MonotonicMs();
  LookAtTerminalWhenDue(now);
  DrawWhenDue(now);
  return !Sysop().keys.decodedKeys.empty();
}

std::uint8_t TerminalKeyboard::ReadKey() {
  while (!KeyWaiting()) {
    os::EndByInterruptWhenSignalled();
    if (!TerminalUsable() || os::StopSignalled()) return 0;
    RenderScreen();
    // Bounded, so that a resize signalled just before the poll is drawn soon.
    const int sequenceLeft = KeySequenceWaitLeft();
    pollfd p{kTerminalInputFd, POLLIN, 0};
    // Bytes that woke the wait are taken at once, whatever the clock says.
    if (os::PollFor(&p, 1, sequenceLeft >= 0 && sequenceLeft < kKeyWaitSliceMs ? sequenceLeft : kKeyWaitSliceMs) > 0)
      ReadTerminalInput();
  }
  const std::uint8_t key = Sysop().keys.decodedKeys.front();
  Sysop().keys.decodedKeys.pop_front();
  return key;
}

// The end of the UTF-8 character whose lead byte is at i, its code point in
// the decoder; 0 when the bytes there are no whole UTF-8 character.
std::size_t Utf8CharacterEnd(const std::string& text, std::size_t i, pc::Utf8Decoder& decoder) {
  if (!pc::Utf8Start(decoder, static_cast<std::uint8_t>(text[i]))) return 0;
  for (std::size_t k = i + 1; k < text.size(); ++k) {
    const pc::Utf8Step step = pc::Utf8Continue(decoder, static_cast<std::uint8_t>(text[k]));
    if (step == pc::Utf8Step::Done) return k + 1;
    if (step == pc::Utf8Step::Invalid) return 0;
  }
  return 0;
}

// A line typed or piped as UTF-8 in code page 437: characters the code page
// lacks become "?", bytes that are not UTF-8 are taken as code page 437
// already.
std::string Utf8ToCp437(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    pc::Utf8Decoder decoder;
    const std::size_t end = Utf8CharacterEnd(text, i, decoder);
    if (end == 0) {
      out.push_back(text[i++]);
      continue;
    }
    const int ch = pc::UnicodeToCp437(decoder.codePoint);
    out.push_back(ch > 0 ? static_cast<char>(ch) : '?');
    i = end;
  }
  return out;
}

// Whether one of the set's signals waits, blocked, for delivery.
bool SignalPending(const sigset_t& set) {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&set, signal) == 1 && sigismember(&pending, signal) == 1) return true;
  return false;
}

}  // namespace

bool LocalKeyWaiting() { return CurrentKeyboard().KeyWaiting(); }

std::uint8_t ReadLocalKey() { return CurrentKeyboard().ReadKey(); }

bool HasLocalKeyboard() { return Sysop().keys.installed != nullptr || Interactive(); }

void SetKeyboard(Keyboard* keyboard) { Sysop().keys.installed = keyboard; }

bool ReadStdinLine(std::string& line, std::size_t capacity) {
  // The signals are let through only while poll sleeps, so none is missed
  // between the look at them and the sleep; input that never pauses (poll
  // answering at once) is read only while none waits.
  sigset_t stopSignals, previous;
  os::StopSignalSet(stopSignals);
  sigprocmask(SIG_BLOCK, &stopSignals, &previous);
  std::string bytes;
  bool ended = false, gotAny = false;
  while (!ended && !os::StopSignalled() && !SignalPending(stopSignals)) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &previous) < 0 && errno != EINTR) break;
    char chunk[4096];
    const ssize_t got = (p.revents != 0) ? read(STDIN_FILENO, chunk, sizeof chunk) : -1;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 && p.revents != 0) break;
    for (ssize_t i = 0; i < got && !ended; ++i) {
      gotAny = true;
      ended = chunk[i] == '\n';
      if (!ended && bytes.size() < capacity) bytes.push_back(chunk[i]);
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (!gotAny || os::StopSignalled()) return false;
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  line = Utf8ToCp437(bytes);
  return true;
}

void ResetKeyboard() { Sysop().keys = KeyboardState{}; }

void QueueLocalKeys(std::string_view keys) { QueueKeys(keys); }

void QueueLocalKeysFirst(std::string_view keys) {
  Sysop().keys.decodedKeys.insert(Sysop().keys.decodedKeys.begin(), keys.begin(), keys.end());
}

int KeyboardDescriptor() { return TerminalUsable() ? kTerminalInputFd : -1; }

void KeyboardInputReady() { Sysop().keys.lastTerminalLook = os::MonotonicMs() - kTerminalLookIntervalMs; }

}  // namespace host::sysop
