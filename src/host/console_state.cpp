/*
 * Keeps the console's mode and two flags, gone and shut down, which stay set once raised;
 * WriteTerminal checks none of them, so final output can still follow ShutTerminalDown.
 */
#include "host/console_state.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

enum class Mode { Undecided, Headless, Interactive };

Mode mode = Mode::Undecided;
bool terminalGone = false;
bool shutDown = false;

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

bool WriteTerminal(const std::string& bytes, int* writeCalls) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part: after 4 of 10 bytes, the next sends 6 from offset 4. The count
    // includes failed tries.
    const ssize_t n = write(kTerminalOutputFd, bytes.data() + done, bytes.size() - done);
    if (writeCalls != nullptr) ++*writeCalls;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // Someone made the descriptor non-blocking: wait, within a bound.
      pollfd p{kTerminalOutputFd, POLLOUT, 0};
      // Each wait has its own 2000 ms; giving up may leave part of the bytes sent.
      if (poll(&p, 1, 2000) <= 0) return false;
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace host
