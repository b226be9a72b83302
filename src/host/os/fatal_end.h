#pragma once
// The ends that cannot take the exit path: a fatal signal (a fault, an
// abort) and an exception nobody caught. Each puts every terminal the
// program made raw back as it was found (the caller's and the sysop's),
// writes the log's end line, and then lets the signal take its course, so a
// core dump is still made.
#include <csignal>
#include <exception>
#include <iterator>

namespace host::os {

// Installs the handlers of the fatal signals (keeping the ones found, such
// as a sanitizer's, to pass the signal on to) and of uncaught exceptions.
void InstallFatalEndHandlers();

// What else a fatal end undoes, with async-signal-safe calls only (the
// console socket's file); one, registered by the room that made it.
using FatalCleanup = void (*)();
void RegisterFatalCleanup(FatalCleanup cleanup);

// The exit path has written the end line: a fatal signal during the rest of
// the exit writes none of its own.
void NoteEndLogged();

// The fatal end's state: the actions found before, whether the end line is
// written (an uncaught exception aborts, and the abort must not log twice).
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP, SIGXCPU};
struct FatalEndState {
  bool installed = false;
  struct sigaction previous[std::size(kFatalSignals)] = {};
  volatile std::sig_atomic_t endLogged = 0;
  FatalCleanup cleanup = nullptr;
  std::terminate_handler previousTerminate = nullptr;  // the runtime's own, which says what was thrown
};
// Back to the start state: the actions found are put back.
void ResetFatalEnd();

}  // namespace host::os
