#include "host/sysop/sysop_state.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/os/output_queue.h"

namespace host::sysop {

namespace {

SysopState sysop;

// At the end, how long the terminal may take nothing before the rest of the
// output is given up.
constexpr int kShutdownStallMs = 250;

}  // namespace

bool SysopModeDecided() { return sysop.mode != SysopMode::undecided; }
void DecideSysopMode(bool interactive) { sysop.mode = interactive ? SysopMode::interactive : SysopMode::headless; }
bool Interactive() { return sysop.mode == SysopMode::interactive; }
bool Headless() { return sysop.mode == SysopMode::headless; }

bool TerminalUsable() { return sysop.mode == SysopMode::interactive && !sysop.terminalGone && !sysop.shutDown; }

void TerminalLost() { sysop.terminalGone = true; }
bool TerminalGone() { return sysop.terminalGone; }

void ShutTerminalDown() { sysop.shutDown = true; }
bool TerminalShutDown() { return sysop.shutDown; }

// A description of the terminal of its own, opened non-blocking; standard
// output itself made non-blocking when the terminal cannot be opened again.
void OpenTerminalOutput() {
  const std::string path = "/proc/self/fd/" + std::to_string(kTerminalOutputFd);
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && isatty(fd)) {
    sysop.outputFd = fd;
  } else {
    if (fd >= 0) close(fd);
    sysop.sharedOutputFlags = fcntl(kTerminalOutputFd, F_GETFL);
    if (sysop.sharedOutputFlags >= 0) fcntl(kTerminalOutputFd, F_SETFL, sysop.sharedOutputFlags | O_NONBLOCK);
  }
}

void RestoreSharedOutputFlags() {
  if (sysop.sharedOutputFlags >= 0) fcntl(kTerminalOutputFd, F_SETFL, sysop.sharedOutputFlags);
}

void CloseTerminalOutput() {
  if (sysop.outputFd != kTerminalOutputFd) close(sysop.outputFd);
  RestoreSharedOutputFlags();
  sysop.outputFd = kTerminalOutputFd;
  sysop.sharedOutputFlags = -1;
}

// Writes as much of sysop.unsent as the terminal takes now; false when the
// terminal failed.
bool FlushTerminal(int* writeCalls) {
  const auto writeSome = [](const std::uint8_t* data, std::size_t size) { return write(sysop.outputFd, data, size); };
  return sysop.unsent.Flush(writeSome, writeCalls) != os::FlushResult::failed;
}

// At the end: the rest of the output, for as long as the terminal keeps
// taking some of it.
void FlushTerminalBeforeExit() {
  while (FlushTerminal(nullptr) && !sysop.unsent.Empty()) {
    pollfd p{sysop.outputFd, POLLOUT, 0};
    if (poll(&p, 1, kShutdownStallMs) <= 0) break;
  }
  sysop.unsent.Clear();
}

int TerminalOutputFd() { return sysop.outputFd; }

WindowSize TerminalWindowSize(int fd) {
  WindowSize size;
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
    size.rows = window.ws_row;
    size.columns = window.ws_col;
  }
  return size;
}

bool WriteTerminal(const std::string& bytes, int* writeCalls) {
  sysop.unsent.Append(bytes);
  return FlushTerminal(writeCalls);
}

bool TerminalOutputWaiting() { return !sysop.unsent.Empty(); }

int TerminalOutputDescriptor() { return TerminalUsable() && !sysop.unsent.Empty() ? sysop.outputFd : -1; }

SysopState& Sysop() { return sysop; }

void ResetSysopState() {
  CloseTerminalOutput();
  sysop = SysopState{};
}

}  // namespace host::sysop
