/*
 * Ends the program in a fixed order and notes the signals that ask for an end. The handler only
 * sets flags in the shared exit state and wakes the idle wait; ordinary code reads the flags later
 * and decides what to do. An end with a code goes through EndWithCode, an end by a signal through
 * EndByInterruptWhenSignalled, and both run the hook, end the terminal and write the log's last
 * line before the process goes. Hook and terminal end must be registered before an exit to take
 * part in it.
 */
#include "host/os/exit.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/os/door_log.h"
#include "host/os/fatal_end.h"
#include "host/os/os_state.h"
#include "host/os/wakeup.h"

namespace host::os {

namespace {

void RunHookOnce() {
  if (Os().exitPath.hookRan || Os().exitPath.hook == nullptr) return;
  // Set before the call, so that a hook which itself reaches an exit does not start the hook
  // again.
  Os().exitPath.hookRan = true;
  Os().exitPath.hook();
}

// Signals whose default action would end the program on the spot, and that
// no other part of it uses: each ends the run as SIGTERM does. The real-time
// signals count too.
constexpr int kTerminatingSignals[] = {SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                       SIGPROF, SIGPOLL, SIGSTKFLT, SIGPWR};

bool Terminating(int signal) {
  for (int terminating : kTerminatingSignals)
    if (signal == terminating) return true;
  // The real-time range is compared at run time because glibc's SIGRTMIN and SIGRTMAX are no
  // constants and cannot stand in the table.
  return signal >= SIGRTMIN && signal <= SIGRTMAX;
}

void OnSignal(int signal) {
  if (signal == SIGHUP) Os().exitPath.hangupSeen = 1;
  // The first terminating signal is kept and later ones do not replace it, while of SIGINT and
  // SIGQUIT the latest counts. All flags are set before the wakeup, so that the woken wait finds
  // them.
  if (Terminating(signal) && Os().exitPath.terminateSeen == 0) Os().exitPath.terminateSeen = signal;
  if (signal == SIGINT || signal == SIGQUIT) Os().exitPath.interruptSeen = signal;
  WakeIdleWait();
}

// Every signal that ends a wait.
template <typename Each>
void ForEachStopSignal(Each each) {
  for (int signal : {SIGHUP, SIGINT, SIGQUIT}) each(signal);
  for (int signal : kTerminatingSignals) each(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

void EndTerminal(int code, const std::string& message) {
  if (Os().terminalEnd != nullptr) {
    Os().terminalEnd(code, message);
  } else if (!message.empty()) {
    std::fputs((message + "\n").c_str(), stdout);
  }
}

}  // namespace

void RegisterExitHook(ExitHook hook) { Os().exitPath.hook = hook; }

void RegisterTerminalEnd(TerminalEnd end) { Os().terminalEnd = end; }

namespace {

// The exit path for any code: the table's, or an I/O error stop's OS error.
[[noreturn]] void EndWithCode(int code, const std::string& message) {
  // Must stay ahead of every other step: a rehearsal may leave no trace on the terminal or in the
  // log.
  if (Os().exitPath.rehearsal) throw ProgramExit{code};
  RunHookOnce();
  EndTerminal(code, message);
  // The message goes in ahead of the end line, which has to be the last of the run.
  if (!message.empty()) LogReportLine(message);
  LogEnd(code);
  NoteEndLogged();
  std::fflush(stdout);
  if (Os().exitPath.throwsForTests) throw ProgramExit{code};
  std::exit(code);
}

}  // namespace

[[noreturn]] void ExitWithMessage(ExitCode code, const std::string& message) { EndWithCode(CodeOf(code), message); }

[[noreturn]] void Exit(ExitCode code) { EndWithCode(CodeOf(code), std::string()); }

[[noreturn]] void IoErrorStop(int code, const char* where) {
  char line[64];
  // The number has at least three digits, so code 5 shows as 005; a text over 63 characters is
  // cut.
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, where);
  SetEndReason(std::string("I/O error stop at ") + where);
  EndWithCode(code, line);
}

void InstallSignalHandlers() {
  InstallFatalEndHandlers();
  NoteStopSignals();
}

void NoteStopSignals() {
  // Comes before the handlers, since a signal may arrive as soon as the first one is installed and
  // OnSignal uses the wakeup at once. The action's flags stay zero: without SA_RESTART a blocking
  // poll() or read() returns with EINTR instead of sleeping on.
  PrepareWakeup();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  ForEachStopSignal([&action](int signal) { sigaction(signal, &action, nullptr); });
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool HangupSignalled() { return Os().exitPath.hangupSeen != 0; }
bool TerminateSignalled() { return Os().exitPath.terminateSeen != 0; }

std::string TerminatingSignalName() { return SignalName(Os().exitPath.terminateSeen); }

std::string SignalName(int signal) {
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? std::string("SIG") + name : std::string();
}

bool StopSignalled() { return StopSignal() != 0; }

int StopSignal() {
  if (Os().exitPath.interruptSeen != 0) return Os().exitPath.interruptSeen;
  if (Os().exitPath.terminateSeen != 0) return Os().exitPath.terminateSeen;
  // The hangup flag holds just 1, so the number is supplied here; the other two flags hold the
  // signal's number themselves.
  return Os().exitPath.hangupSeen != 0 ? SIGHUP : 0;
}

void StopSignalSet(sigset_t& set) {
  sigemptyset(&set);
  // The same list as for installing the handlers, so the set a wait blocks cannot differ from the
  // signals noted.
  ForEachStopSignal([&set](int signal) { sigaddset(&set, signal); });
}

void EndByInterruptWhenSignalled() {
  const int signal = Os().exitPath.interruptSeen != 0      ? static_cast<int>(Os().exitPath.interruptSeen)
                     : Os().exitPath.terminationsInterrupt ? static_cast<int>(Os().exitPath.terminateSeen)
                                                           : 0;
  if (signal == 0 || Os().exitPath.endingByInterrupt) return;
  // Guards against a second entry: the hook or the terminal's end may come to a wait that calls
  // this again, and that call must return.
  Os().exitPath.endingByInterrupt = true;
  RunHookOnce();
  SetEndReason(signal == SIGINT    ? "interrupt signal"
               : signal == SIGQUIT ? "quit signal"
                                   : "terminated (" + TerminatingSignalName() + ")");
  // The code a shell reports for a death by signal: SIGINT is 2, so 130.
  EndTerminal(128 + signal, std::string());
  LogEnd(128 + signal);
  NoteEndLogged();
  RaiseWithDefaultAction(signal);
}

void EndTerminationsAsInterrupts() { Os().exitPath.terminationsInterrupt = true; }

void RaiseWithDefaultAction(int signal) {
  std::fflush(stdout);
  std::signal(signal, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  // A signal still blocked would stay pending and raise() would return without ending anything.
  // The handler is replaced first, or OnSignal would merely note the signal again.
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  std::_Exit(128 + signal);
}

void SetExitThrowsForTests(bool enabled) { Os().exitPath.throwsForTests = enabled; }
void ResetExitHookForTests() { Os().exitPath.hookRan = false; }

void RehearseExits(bool enabled) { Os().exitPath.rehearsal = enabled; }

// This also forgets the registered hook, the signals noted and the test and rehearsal modes.
void ResetExitPath() { Os().exitPath = ExitPathState{}; }

}  // namespace host::os
