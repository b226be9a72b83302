#include "host/console/console_state.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/console/console_socket.h"
#include "host/os/output_queue.h"

namespace host {

namespace {

ConsoleState console;

// At the end, how long the terminal may take nothing before the rest of the
// output is given up.
constexpr int kShutdownStallMs = 250;

}  // namespace

bool ConsoleDecided() { return console.mode != ConsoleMode::undecided; }
void DecideConsole(bool interactive) { console.mode = interactive ? ConsoleMode::interactive : ConsoleMode::headless; }
bool Interactive() { return console.mode == ConsoleMode::interactive; }
bool Headless() { return console.mode == ConsoleMode::headless; }

bool TerminalUsable() { return console.mode == ConsoleMode::interactive && !console.terminalGone && !console.shutDown; }

void TerminalLost() { console.terminalGone = true; }
bool TerminalGone() { return console.terminalGone; }

void ShutTerminalDown() { console.shutDown = true; }
bool TerminalShutDown() { return console.shutDown; }

// A description of the terminal of its own, opened non-blocking; standard
// output itself made non-blocking when the terminal cannot be opened again.
void OpenTerminalOutput() {
  const std::string path = "/proc/self/fd/" + std::to_string(kTerminalOutputFd);
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && isatty(fd)) {
    console.outputFd = fd;
  } else {
    if (fd >= 0) close(fd);
    console.sharedOutputFlags = fcntl(kTerminalOutputFd, F_GETFL);
    if (console.sharedOutputFlags >= 0) fcntl(kTerminalOutputFd, F_SETFL, console.sharedOutputFlags | O_NONBLOCK);
  }
}

void RestoreSharedOutputFlags() {
  if (console.sharedOutputFlags >= 0) fcntl(kTerminalOutputFd, F_SETFL, console.sharedOutputFlags);
}

void CloseTerminalOutput() {
  if (console.outputFd != kTerminalOutputFd) close(console.outputFd);
  RestoreSharedOutputFlags();
  console.outputFd = kTerminalOutputFd;
  console.sharedOutputFlags = -1;
}

// Writes as much of console.unsent as the terminal takes now; false when the
// terminal failed.
bool FlushTerminal(int* writeCalls) {
  const auto writeSome = [](const std::uint8_t* data, std::size_t size) { return write(console.outputFd, data, size); };
  return console.unsent.Flush(writeSome, writeCalls) != FlushResult::failed;
}

// At the end: the rest of the output, for as long as the terminal keeps
// taking some of it.
void FlushTerminalBeforeExit() {
  while (FlushTerminal(nullptr) && !console.unsent.Empty()) {
    pollfd p{console.outputFd, POLLOUT, 0};
    if (poll(&p, 1, kShutdownStallMs) <= 0) break;
  }
  console.unsent.Clear();
}

int TerminalOutputFd() { return console.outputFd; }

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
  console.unsent.Append(bytes);
  return FlushTerminal(writeCalls);
}

bool TerminalOutputWaiting() { return !console.unsent.Empty(); }

int TerminalOutputDescriptor() { return TerminalUsable() && !console.unsent.Empty() ? console.outputFd : -1; }

ConsoleState& Console() { return console; }

void ResetConsole() {
  CloseConsoleSocket();
  CloseTerminalOutput();
  console = ConsoleState{};
}

}  // namespace host
