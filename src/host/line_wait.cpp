/*
 * Sleeps in poll() until a deadline fixed at the start, so wake-ups on the way don't lengthen the
 * wait. Each round gathers the descriptors anew, because queued output may have come or gone, and
 * lets ServiceLines write before deciding whether to return.
 */
#include "host/line_wait.h"

#include <poll.h>

#include <cerrno>
#include <vector>

#include "host/clock.h"
#include "host/exit.h"
#include "host/fossil_driver.h"
#include "host/keyboard.h"
#include "host/terminal.h"

namespace host {

namespace {

struct PollSet {
  std::vector<pollfd> fds;
};

PollSet WhatToWatch(bool wakeOnInput, const std::vector<int>& failed) {
  PollSet set;
  if (wakeOnInput && KeyboardDescriptor() >= 0) set.fds.push_back({KeyboardDescriptor(), POLLIN, 0});
  for (const LinePoll& line : LineDescriptors()) {
    bool known = false;
    for (int fd : failed) known = known || fd == line.fd;
    const short events = static_cast<short>((wakeOnInput ? POLLIN : 0) | (line.wantWrite ? POLLOUT : 0));
    // A line with nothing to watch for is left out: poll reports a hang-up even when no events are
    // asked for.
    if (!known && events != 0) set.fds.push_back({line.fd, events, 0});
  }
  return set;
}

int MillisecondsUntil(std::int64_t deadline) {
  const std::int64_t left = deadline - MonotonicMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool WaitOnLines(unsigned milliseconds, bool wakeOnInput) {
  const std::int64_t deadline = MonotonicMs() + milliseconds;
  std::vector<int> failed;  // lines that reported an error: not polled again in this wait
  // Comes before the time check, so even a wait of 0 milliseconds writes queued output.
  ServiceLines();
  for (;;) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return false;
    PollSet set = WhatToWatch(wakeOnInput, failed);
    const int ready = PollFor(set.fds.data(), set.fds.size(), left);
    if (ready < 0 && errno != EINTR) return false;
    if (HangupSignalled() || TerminateSignalled()) return wakeOnInput;
    if (ready <= 0) continue;
    bool input = false;
    for (const pollfd& p : set.fds) {
      if (p.revents == 0) continue;
      if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
        input = true;
        // A line watched only for output doesn't end the wait when it fails, and would make every
        // further poll return at once.
        if ((p.events & POLLIN) == 0) failed.push_back(p.fd);
      }
    }
    ServiceLines();
    if (wakeOnInput && input) return true;
  }
}

void IdleWait(unsigned milliseconds) {
  RenderScreen();
  WaitOnLines(milliseconds, true);
}

}  // namespace host
