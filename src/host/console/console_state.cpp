#include "host/console/console_state.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/os/output_queue.h"

namespace host {

namespace {

enum class Mode { Undecided, Headless, Interactive };

Mode mode = Mode::Undecided;
bool terminalGone = false;
bool shutDown = false;

// The terminal is written through an open file description of its own,
// non-blocking, so that a terminal that takes nothing (Scroll Lock, a frozen
// session) never stops the door, and the flags of the description shared
// with the shell stay as they are. What it has not taken yet waits in the
// queue.
int outputFd = kTerminalOutputFd;
int sharedOutputFlags = -1;  // standard output's flags, when it had to be made non-blocking itself
OutputQueue unsent;
// At the end, how long the terminal may take nothing before the rest of the
// output is given up.
constexpr int kShutdownStallMs = 250;

}  // namespace

bool ConsoleDecided() { return mode != Mode::Undecided; }
void DecideConsole(bool interactive) { mode = interactive ? Mode::Interactive : Mode::Headless; }
bool Interactive() { return mode == Mode::Interactive; }
bool Headless() { return mode == Mode::Headless; }

bool TerminalUsable() { return mode == Mode::Interactive && !terminalGone && !shutDown; }

void TerminalLost() { terminalGone = true; }
bool TerminalGone() { return terminalGone; }

void ShutTerminalDown() { shutDown = true; }
bool TerminalShutDown() { return shutDown; }

// A description of the terminal of its own, opened non-blocking; standard
// output itself made non-blocking when the terminal cannot be opened again.
void OpenTerminalOutput() {
  const std::string path = "/proc/self/fd/" + std::to_string(kTerminalOutputFd);
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && isatty(fd)) {
    outputFd = fd;
  } else {
    if (fd >= 0) close(fd);
    sharedOutputFlags = fcntl(kTerminalOutputFd, F_GETFL);
    if (sharedOutputFlags >= 0) fcntl(kTerminalOutputFd, F_SETFL, sharedOutputFlags | O_NONBLOCK);
  }
}

void RestoreSharedOutputFlags() {
  if (sharedOutputFlags >= 0) fcntl(kTerminalOutputFd, F_SETFL, sharedOutputFlags);
}

void CloseTerminalOutput() {
  if (outputFd != kTerminalOutputFd) close(outputFd);
  RestoreSharedOutputFlags();
  outputFd = kTerminalOutputFd;
  sharedOutputFlags = -1;
}

// Writes as much of unsent as the terminal takes now; false when the
// terminal failed.
bool FlushTerminal(int* writeCalls) {
  const auto writeSome = [](const std::uint8_t* data, std::size_t size) { return write(outputFd, data, size); };
  return unsent.Flush(writeSome, writeCalls) != FlushResult::failed;
}

// At the end: the rest of the output, for as long as the terminal keeps
// taking some of it.
void FlushTerminalBeforeExit() {
  while (FlushTerminal(nullptr) && !unsent.Empty()) {
    pollfd p{outputFd, POLLOUT, 0};
    if (poll(&p, 1, kShutdownStallMs) <= 0) break;
  }
  unsent.Clear();
}

int TerminalOutputFd() { return outputFd; }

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
  unsent.Append(bytes);
  return FlushTerminal(writeCalls);
}

bool TerminalOutputWaiting() { return !unsent.Empty(); }

int TerminalOutputDescriptor() { return TerminalUsable() && !unsent.Empty() ? outputFd : -1; }

}  // namespace host
