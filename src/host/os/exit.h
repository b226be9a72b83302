#pragma once
// The program's single exit path: the exit hook runs once, the terminal is
// restored and the final screen shown, then the process ends with the code.
#include <csignal>
#include <string>

#include "host/os/exit_codes.h"

namespace host::os {

using ExitHook = void (*)();

// Registers the one exit hook (the door kit's).
void RegisterExitHook(ExitHook hook);

// How the sysop's console ends at an exit with the code: it restores the
// terminal and shows the message line where the console's reports go. The
// console registers it when it starts; before that the message goes to
// standard output.
using TerminalEnd = void (*)(int code, const std::string& message);
void RegisterTerminalEnd(TerminalEnd end);

// Exit (skorpad/exit.h), with a message line on standard output.
[[noreturn]] void ExitWithMessage(ExitCode code, const std::string& message);

// The I/O error stop: "Runtime error NNN at <where>." after the exit hook,
// exit code = the number (100 short read, 101 short write, else the OS error).
[[noreturn]] void IoErrorStop(int code, const char* where);

// Signals: SIGHUP reads as a lost carrier, SIGTERM as a sysop hang-up; both
// are only noted here and acted on by every wait. Every other signal whose
// default action ends the program (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGPOLL, SIGSTKFLT, SIGPWR, the real-time ones) counts as SIGTERM.
// SIGINT and SIGQUIT are noted too: the next wait ends the program through
// EndByInterruptWhenSignalled. SIGPIPE and SIGXFSZ are ignored: a write to a closed line
// or past the file-size limit fails with its error instead. The fatal
// signals and uncaught exceptions end it at once (fatal_end.h).
void InstallSignalHandlers();
// Only the noting of the signals that end a wait, and SIGPIPE and SIGXFSZ
// ignored, for a program that is no door (a watcher of one).
void NoteStopSignals();
bool HangupSignalled();
bool TerminateSignalled();
// The name of the signal that TerminateSignalled answers for ("SIGTERM").
std::string TerminatingSignalName();
// A signal's name: "SIGUSR1", "SIGRTMIN+3".
std::string SignalName(int signal);
// Any of the signals above that end a wait has come.
bool StopSignalled();
// Which: an interrupt first, then a terminating signal, then SIGHUP; 0 for
// none.
int StopSignal();
// The signals that end a wait, for a wait that blocks them around its check
// and unblocks them only while it sleeps (ppoll).
void StopSignalSet(sigset_t& set);

// After SIGINT or SIGQUIT: the exit hook runs, the terminal is restored and
// the last screen printed, then the signal takes its default action. Does
// nothing when neither has come.
void EndByInterruptWhenSignalled();
// For a program that is no door (a script's command): a terminating signal
// (SIGTERM and the rest) ends it as SIGINT does, by the signal, where a
// door takes it for the sysop's hang-up with exit code 0.
void EndTerminationsAsInterrupts();
// Standard output flushed, the signal takes its default action now (exit
// code 128 + the signal where that does not end the program).
[[noreturn]] void RaiseWithDefaultAction(int signal);

// Tests: the process end is replaced by throwing ProgramExit, and the hook's
// run-once guard can be reset.
struct ProgramExit {
  int code;
};
void SetExitThrowsForTests(bool enabled);
void ResetExitHookForTests();

// A rehearsal of the run (the set-up check): every end of the program throws
// ProgramExit at once, running no hook, showing and logging nothing, so that
// the rehearsal learns the code the run would end with.
void RehearseExits(bool enabled);

// The exit path's state: the hook and whether it ran, and the signals noted
// (written by the signal handlers, hence plain flags).
struct ExitPathState {
  ExitHook hook = nullptr;
  bool hookRan = false;
  bool throwsForTests = false;
  bool rehearsal = false;
  bool endingByInterrupt = false;
  bool terminationsInterrupt = false;
  volatile std::sig_atomic_t hangupSeen = 0;
  volatile std::sig_atomic_t terminateSeen = 0;  // the first terminating signal's number
  volatile std::sig_atomic_t interruptSeen = 0;  // the signal number, SIGINT or SIGQUIT
};
// Back to the start state; the console's end, wired once, stays.
void ResetExitPath();

}  // namespace host::os
