#include "host/loop/idle_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/console/console_socket.h"
#include "host/console/console_state.h"
#include "host/console/keyboard.h"
#include "host/console/sysop_terminal.h"
#include "host/loop/loop_state.h"
#include "host/line/fossil_driver.h"
#include "host/os/clock.h"
#include "host/os/exit.h"
#include "host/os/wakeup.h"

namespace host {

namespace {

constexpr int kCarrierAskMs = 250;

LoopState loop;

bool Known(const std::vector<int>& failed, int fd) {
  return std::find(failed.begin(), failed.end(), fd) != failed.end();
}

// The descriptors for a wait: the signal wake-up, the keyboard and the
// console socket when keys end the wait, the lines' input when that ends
// it, and the output of lines and watchers while some is queued.
void WhatToWatch(bool keys, bool lineInput, const std::vector<int>& failed) {
  loop.watched.clear();
  if (WakeupDescriptor() >= 0) loop.watched.push_back({WakeupDescriptor(), POLLIN, 0});
  if (keys && KeyboardDescriptor() >= 0) loop.watched.push_back({KeyboardDescriptor(), POLLIN, 0});
  if (TerminalOutputDescriptor() >= 0) loop.watched.push_back({TerminalOutputDescriptor(), POLLOUT, 0});
  for (const LinePoll& line : LineDescriptors()) {
    const short events = static_cast<short>((lineInput ? POLLIN : 0) | (line.wantWrite ? POLLOUT : 0));
    if (events != 0 && !Known(failed, line.fd)) loop.watched.push_back({line.fd, events, 0});
  }
  AddConsoleDescriptors(loop.watched, keys);
}

int MillisecondsUntil(std::int64_t deadline) {
  const std::int64_t left = deadline - MonotonicMs();
  return left > 0 ? static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max())) : 0;
}

// What one poll() found: input (a key, line bytes or a hang-up) or a signal.
// A line that reports an error while only its output is loop.watched goes into
// failed, so that the rest of the wait does not spin on it.
struct Woken {
  bool input = false;
  bool signal = false;
};

Woken WhatWoke(std::vector<int>& failed) {
  Woken woken;
  for (const pollfd& p : loop.watched) {
    if (p.revents == 0) continue;
    if (p.fd == WakeupDescriptor()) {
      DrainWakeup();
      woken.signal = true;
      continue;
    }
    if (IsConsoleDescriptor(p.fd)) {
      woken.input = ServeConsoleDescriptor(p) || woken.input;
      continue;
    }
    if (p.events == POLLOUT && p.fd == TerminalOutputDescriptor()) {
      RenderScreen();  // the sysop's terminal takes output again
      continue;
    }
    if (p.fd == KeyboardDescriptor()) KeyboardInputReady();
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      woken.input = true;
      if ((p.events & POLLIN) == 0) failed.push_back(p.fd);
    }
  }
  return woken;
}

IdleDue DueNow() {
  IdleDue due;
  due.nextSecondMs = static_cast<int>(MillisecondsToNextSecond());
  due.keySequenceMs = KeySequenceWaitLeft();
  due.carrierToAsk = LineCarrierToAsk();
  due.waitDeadlineMs = loop.deadlineSet ? MillisecondsUntil(loop.idleDeadline) : -1;
  return due;
}

}  // namespace

bool WaitOnLines(unsigned milliseconds, bool wakeOnInput) {
  const std::int64_t deadline = MonotonicMs() + milliseconds;
  std::vector<int> failed;  // lines that reported an error: not polled again in this wait
  ServiceLines();
  for (;;) {
    EndByInterruptWhenSignalled();
    // A delay ends at once on a hang-up or termination signal, also one whose
    // wake-up an earlier wait has already taken; an idle wait still waits, so
    // nothing spins until the program has ended.
    if (!wakeOnInput && (HangupSignalled() || TerminateSignalled())) return false;
    WhatToWatch(wakeOnInput, wakeOnInput, failed);
    const int ready = PollFor(loop.watched.data(), loop.watched.size(), MillisecondsUntil(deadline));
    if (ready < 0 && errno != EINTR) return false;
    const Woken woken = ready > 0 ? WhatWoke(failed) : Woken{};
    if (HangupSignalled() || TerminateSignalled()) return wakeOnInput;
    if (ready > 0) ServiceLines();
    if (wakeOnInput && (woken.input || woken.signal || ready < 0)) return true;
    if (MillisecondsUntil(deadline) == 0) return false;
  }
}

int IdleSleepMs(const IdleDue& due) {
  int sleep = due.nextSecondMs;
  for (int ms : {due.keySequenceMs, due.carrierToAsk ? kCarrierAskMs : -1, due.waitDeadlineMs})
    if (ms >= 0 && ms < sleep) sleep = ms;
  return sleep;
}

void Delay(unsigned milliseconds) {
  if (Clock* clock = InstalledClock()) return clock->Delay(milliseconds);
  RenderScreen();
  WaitOnLines(milliseconds, false);
}

void IdleWait() { IdleWait(std::numeric_limits<unsigned>::max()); }

void IdleWait(unsigned milliseconds) {
  RenderScreen();
  WaitOnLines(std::min(static_cast<unsigned>(IdleSleepMs(DueNow())), milliseconds), true);
}

void WaitForLineRoom() {
  RenderScreen();
  EndByInterruptWhenSignalled();
  std::vector<int> failed;
  WhatToWatch(true, false, failed);
  const int ready = PollFor(loop.watched.data(), loop.watched.size(), IdleSleepMs(DueNow()));
  if (ready > 0) WhatWoke(failed);
  ServiceLines();
}

void SetIdleDeadline(unsigned millisecondsFromNow) {
  loop.deadlineSet = true;
  loop.idleDeadline = MonotonicMs() + millisecondsFromNow;
}

void ClearIdleDeadline() { loop.deadlineSet = false; }

LoopState& Loop() { return loop; }

void ResetLoop() { loop = LoopState{}; }

}  // namespace host
