#include "host/loop/idle_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/line/fossil_driver.h"
#include "host/loop/loop_state.h"
#include "host/os/clock.h"
#include "host/os/exit.h"
#include "host/os/wakeup.h"
#include "host/sysop/keyboard.h"
#include "host/sysop/sysop_state.h"
#include "host/sysop/sysop_terminal.h"
#include "host/watch/node_socket.h"

namespace host::loop {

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
  if (os::WakeupDescriptor() >= 0) loop.watched.push_back({os::WakeupDescriptor(), POLLIN, 0});
  if (keys && sysop::KeyboardDescriptor() >= 0) loop.watched.push_back({sysop::KeyboardDescriptor(), POLLIN, 0});
  if (sysop::TerminalOutputDescriptor() >= 0) loop.watched.push_back({sysop::TerminalOutputDescriptor(), POLLOUT, 0});
  for (const line::LinePoll& line : line::LineDescriptors()) {
    const short events = static_cast<short>((lineInput ? POLLIN : 0) | (line.wantWrite ? POLLOUT : 0));
    if (events != 0 && !Known(failed, line.fd)) loop.watched.push_back({line.fd, events, 0});
  }
  watch::AddNodeSocketDescriptors(loop.watched, keys);
}

// Serves what one poll() found. A line that reports an error while only its
// output is watched goes into failed, so that the rest of the wait does not
// spin on it.
void WhatWoke(std::vector<int>& failed) {
  for (const pollfd& p : loop.watched) {
    if (p.revents == 0) continue;
    if (p.fd == os::WakeupDescriptor()) {
      os::DrainWakeup();
      continue;
    }
    if (watch::IsNodeSocketDescriptor(p.fd)) {
      watch::ServeNodeSocketDescriptor(p);
      continue;
    }
    if (p.events == POLLOUT && p.fd == sysop::TerminalOutputDescriptor()) {
      sysop::RenderScreen();  // the sysop's terminal takes output again
      continue;
    }
    if (p.fd == sysop::KeyboardDescriptor()) sysop::KeyboardInputReady();
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    if ((p.events & POLLIN) != 0) {
      line::LineReadable(p.fd);
    } else {
      failed.push_back(p.fd);
    }
  }
}

int ClampedMs(std::int64_t milliseconds) {
  return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<int>::max()));
}

int MillisecondsUntil(std::int64_t deadline) { return ClampedMs(deadline - os::MonotonicMs()); }

// What is due, the door's moment taken: it counts for this idle call alone.
IdleDue DueNow() {
  IdleDue due;
  due.doorDueMs = loop.doorDueMs >= 0 ? ClampedMs(loop.doorDueMs) : -1;
  loop.doorDueMs = -1;
  due.keySequenceMs = sysop::KeySequenceWaitLeft();
  due.carrierToAsk = line::LineCarrierToAsk();
  due.lineStallMs = line::LineStallLeft();
  due.waitDeadlineMs = loop.deadlineSet ? MillisecondsUntil(loop.idleDeadline) : -1;
  return due;
}

// A delay's wait: the whole time, the lines draining, unless a hang-up or
// termination signal has been noted (also one whose wake-up an earlier wait
// has already taken).
void WaitOnLines(unsigned milliseconds) {
  const std::int64_t deadline = os::MonotonicMs() + milliseconds;
  std::vector<int> failed;  // lines that reported an error: not polled again in this wait
  line::ServiceLines();
  for (;;) {
    os::EndByInterruptWhenSignalled();
    if (os::HangupSignalled() || os::TerminateSignalled()) break;
    WhatToWatch(false, false, failed);
    const int ready = os::PollFor(loop.watched.data(), loop.watched.size(), MillisecondsUntil(deadline));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      WhatWoke(failed);
      line::ServiceLines();
    }
    if (MillisecondsUntil(deadline) == 0) break;
  }
  line::LinesMayHaveInput();
}

// One sleep, -1 for no bound: whatever wakes poll() ends it, so that a wake
// costs no clock reading of its own. Input on the lines ends it only when
// asked: a wait for room on a line must not spin on a caller who sends but
// reads nothing.
void SleepOnce(bool lineInput, int timeoutMs) {
  line::ServiceLines();
  os::EndByInterruptWhenSignalled();
  std::vector<int> failed;
  WhatToWatch(true, lineInput, failed);
  const int ready = os::PollFor(loop.watched.data(), loop.watched.size(), timeoutMs);
  if (!lineInput) line::LinesMayHaveInput();
  if (ready <= 0) return;
  WhatWoke(failed);
  line::ServiceLines();
}

// The sooner of two sleeps, -1 being none.
int Sooner(int a, int b) { return a < 0 || (b >= 0 && b < a) ? b : a; }

}  // namespace

int IdleSleepMs(const IdleDue& due) {
  int sleep = -1;
  for (int ms :
       {due.doorDueMs, due.keySequenceMs, due.carrierToAsk ? kCarrierAskMs : -1, due.lineStallMs, due.waitDeadlineMs})
    sleep = Sooner(sleep, ms);
  return sleep;
}

void Delay(unsigned milliseconds) {
  if (os::Clock* clock = os::InstalledClock()) {
    clock->Delay(milliseconds);
    line::LinesMayHaveInput();
    return;
  }
  sysop::RenderScreen();
  WaitOnLines(milliseconds);
}

void IdleWait() {
  sysop::RenderScreen();
  SleepOnce(true, IdleSleepMs(DueNow()));
}

void IdleWait(unsigned milliseconds) {
  sysop::RenderScreen();
  SleepOnce(true, Sooner(IdleSleepMs(DueNow()), ClampedMs(milliseconds)));
}

void WakeWithin(std::int64_t milliseconds) { loop.doorDueMs = std::max<std::int64_t>(milliseconds, 0); }

void WaitForLineRoom() {
  sysop::RenderScreen();
  SleepOnce(false, IdleSleepMs(DueNow()));
}

void SetIdleDeadline(unsigned millisecondsFromNow) {
  loop.deadlineSet = true;
  loop.idleDeadline = os::MonotonicMs() + millisecondsFromNow;
}

void ClearIdleDeadline() { loop.deadlineSet = false; }

LoopState& Loop() { return loop; }

void ResetLoop() { loop = LoopState{}; }

}  // namespace host::loop
