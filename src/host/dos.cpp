#include "host/dos.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "host/exit.h"
#include "host/fossil.h"
#include "host/keyboard.h"
#include "host/line_wait.h"
#include "host/terminal.h"

namespace host {

namespace {

using SteadyClock = std::chrono::steady_clock;

// On Linux the program runs as under plain DOS: no multitasker answers its
// installation check, and every idle call waits for input briefly.
class LinuxDos final : public DosInterrupts {
 public:
  void Call(std::uint8_t vector, Registers& regs) override;
};

LinuxDos linuxDos;
DosInterrupts* installedHandler = nullptr;

constexpr unsigned kIdleSliceMs = 10;
constexpr std::uint8_t kDosMajorVersion = 7;
constexpr std::uint8_t kDosMinorVersion = 10;

void Dos21(Registers& regs) {
  switch (regs.ax) {
    case 0x2B01:  // set date, with DESQview's impossible date: refused
      regs.setAl(0xFF);
      break;
    case 0xE400:  // DoubleDOS installation check: absent
      regs.setAl(0x00);
      break;
    case 0x3001:  // DOS version
      regs.setAl(kDosMajorVersion);
      regs.setAh(kDosMinorVersion);
      break;
    case 0xEE01:  // DoubleDOS: give away a time slice
      IdleWait(kIdleSliceMs);
      break;
    default:
      break;
  }
}

void Multiplex2F(Registers& regs) {
  switch (regs.ax) {
    case 0x1600:  // Windows enhanced mode check: absent
    case 0x7A00:  // IPX installation check: absent
      regs.setAl(0x00);
      break;
    case 0x1680:  // release the time slice
      IdleWait(kIdleSliceMs);
      regs.setAl(0x00);
      break;
    default:
      break;
  }
}

void LinuxDos::Call(std::uint8_t vector, Registers& regs) {
  switch (vector) {
    case 0x21:
      Dos21(regs);
      break;
    case 0x2F:
      Multiplex2F(regs);
      break;
    case 0x28:  // DOS idle
    case 0x7A:  // IPX relinquish control
      IdleWait(kIdleSliceMs);
      break;
    case 0x15:  // DESQview pause
      if (regs.ax == 0x1000) IdleWait(kIdleSliceMs);
      break;
    default:
      break;
  }
}

struct PollSet {
  std::vector<pollfd> fds;
  std::size_t inputCount = 0;  // fds watched for input are the first ones
};

PollSet WhatToWatch(bool wakeOnInput, const std::vector<int>& failed) {
  PollSet set;
  if (wakeOnInput && KeyboardDescriptor() >= 0) set.fds.push_back({KeyboardDescriptor(), POLLIN, 0});
  for (const LinePoll& line : LineDescriptors()) {
    bool known = false;
    for (int fd : failed) known = known || fd == line.fd;
    const short events = static_cast<short>((wakeOnInput ? POLLIN : 0) | (line.wantWrite ? POLLOUT : 0));
    if (!known && events != 0) set.fds.push_back({line.fd, events, 0});
  }
  return set;
}

int MillisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

void DosInterrupt(std::uint8_t vector, Registers& regs) {
  (installedHandler != nullptr ? *installedHandler : static_cast<DosInterrupts&>(linuxDos)).Call(vector, regs);
}

void SetDosInterrupts(DosInterrupts* handler) { installedHandler = handler; }

bool WaitOnLines(unsigned milliseconds, bool wakeOnInput) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<int> failed;  // lines that reported an error: not polled again in this wait
  ServiceLines();
  for (;;) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return false;
    PollSet set = WhatToWatch(wakeOnInput, failed);
    const int ready = poll(set.fds.data(), set.fds.size(), left);
    if (ready < 0 && errno != EINTR) return false;
    if (HangupSignalled() || TerminateSignalled()) return wakeOnInput;
    if (ready <= 0) continue;
    bool input = false;
    for (const pollfd& p : set.fds) {
      if (p.revents == 0) continue;
      if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
        input = true;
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
