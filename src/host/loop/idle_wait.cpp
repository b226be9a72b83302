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
#include "host/line/fossil_driver.h"
#include "host/loop/loop_state.h"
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


// Serves what one poll() found. A line that reports an error while only its
// output is watched goes into failed, so that the rest of the wait does not
// spin on it.
void WhatWoke(std::vector<int>& failed) {
  for (const pollfd& p : loop.watched) {
    if (p.revents == 0) continue;
    if (p.fd == WakeupDescriptor()) {
      DrainWakeup();
      continue;
    }
    if (IsConsoleDescriptor(p.fd)) {
      ServeConsoleDescriptor(p);
      continue;
    }
    if (p.events == POLLOUT && p.fd == TerminalOutputDescriptor()) {
      RenderScreen();  // the sysop's terminal takes output again
      continue;
    }
    if (p.fd == KeyboardDescriptor()) KeyboardInputReady();
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    if ((p.events & POLLIN) != 0) {
      LineReadable(p.fd);
    } else {
      failed.push_back(p.fd);
    }
  }
}

int ClampedMs(std::int64_t milliseconds) {
  return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<int>::max()));
}

int MillisecondsUntil(std::int64_t deadline) { return ClampedMs(deadline - MonotonicMs()); }

// What is due, the door's moment taken: it counts for this idle call alone.
IdleDue DueNow() {
  IdleDue due;
  due.doorDueMs = loop.doorDueMs >= 0 ? ClampedMs(loop.doorDueMs) : -1;
  loop.doorDueMs = -1;
  due.keySequenceMs = KeySequenceWaitLeft();
  due.carrierToAsk = LineCarrierToAsk();
  due.lineStallMs = LineStallLeft();
  due.waitDeadlineMs = loop.deadlineSet ? MillisecondsUntil(loop.idleDeadline) : -1;
  return due;
}

// A delay's wait: the whole time, the lines draining, unless a hang-up or
// termination signal has been noted (also one whose wake-up an earlier wait
// has already taken).
void WaitOnLines(unsigned milliseconds) {
  const std::int64_t deadline = MonotonicMs() + milliseconds;
  std::vector<int> failed;  // lines that reported an error: not polled again in this wait
  ServiceLines();
  for (;;) {
    EndByInterruptWhenSignalled();
    if (HangupSignalled() || TerminateSignalled()) break;
    WhatToWatch(false, false, failed);
    const int ready = PollFor(loop.watched.data(), loop.watched.size(), MillisecondsUntil(deadline));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      WhatWoke(failed);
      ServiceLines();
    }
    if (MillisecondsUntil(deadline) == 0) break;
  }
  LinesMayHaveInput();
}

// One sleep, -1 for no bound: whatever wakes poll() ends it, so that a wake
// costs no clock reading of its own. Input on the lines ends it only when
// asked: a wait for room on a line must not spin on a caller who sends but
// reads nothing.
void SleepOnce(bool lineInput, int timeoutMs) {
  ServiceLines();
  EndByInterruptWhenSignalled();
  std::vector<int> failed;
  WhatToWatch(true, lineInput, failed);
  const int ready = PollFor(loop.watched.data(), loop.watched.size(), timeoutMs);
  if (!lineInput) LinesMayHaveInput();
  if (ready <= 0) return;
  WhatWoke(failed);
  ServiceLines();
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
  if (Clock* clock = InstalledClock()) {
    clock->Delay(milliseconds);
    LinesMayHaveInput();
    return;
  }
  RenderScreen();
  WaitOnLines(milliseconds);
}

void IdleWait() {
  RenderScreen();
  SleepOnce(true, IdleSleepMs(DueNow()));
}

void IdleWait(unsigned milliseconds) {
  RenderScreen();
  SleepOnce(true, Sooner(IdleSleepMs(DueNow()), ClampedMs(milliseconds)));
}

void WakeWithin(std::int64_t milliseconds) { loop.doorDueMs = std::max<std::int64_t>(milliseconds, 0); }

void WaitForLineRoom() {
  RenderScreen();
  SleepOnce(false, IdleSleepMs(DueNow()));
}

void SetIdleDeadline(unsigned millisecondsFromNow) {
  loop.deadlineSet = true;
  loop.idleDeadline = MonotonicMs() + millisecondsFromNow;
}

void ClearIdleDeadline() { loop.deadlineSet = false; }

LoopState& Loop() { return loop; }

void ResetLoop() { loop = LoopState{}; }

}  // namespace host
