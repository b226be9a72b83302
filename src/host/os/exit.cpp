#include "host/os/exit.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/os/door_log.h"
#include "host/os/wakeup.h"

namespace host {

namespace {

ExitPathState state;
ConsoleEnd registeredConsoleEnd = nullptr;

void RunHookOnce() {
  if (state.hookRan || state.hook == nullptr) return;
  state.hookRan = true;
  state.hook();
}

void OnSignal(int signal) {
  if (signal == SIGHUP) state.hangupSeen = 1;
  if (signal == SIGTERM) state.terminateSeen = 1;
  if (signal == SIGINT || signal == SIGQUIT) state.interruptSeen = signal;
  WakeFromSignal();
}

constexpr int kStopSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

void EndConsole(const std::string& message) {
  if (registeredConsoleEnd != nullptr) {
    registeredConsoleEnd(message);
  } else if (!message.empty()) {
    std::fputs((message + "\n").c_str(), stdout);
  }
}

}  // namespace

void RegisterExitHook(ExitHook hook) { state.hook = hook; }

void RegisterConsoleEnd(ConsoleEnd end) { registeredConsoleEnd = end; }

[[noreturn]] void ExitWithMessage(int code, const std::string& message) {
  if (state.rehearsal) throw ProgramExit{code};
  RunHookOnce();
  EndConsole(message);
  if (!message.empty()) LogReportLine(message);
  LogEnd(code);
  std::fflush(stdout);
  if (state.throwsForTests) throw ProgramExit{code};
  std::exit(code);
}

[[noreturn]] void Exit(int code) { ExitWithMessage(code, std::string()); }

[[noreturn]] void IoErrorStop(int code, const char* where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, where);
  SetEndReason(std::string("I/O error stop at ") + where);
  ExitWithMessage(code, line);
}

void InstallSignalHandlers() {
  PrepareWakeup();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool HangupSignalled() { return state.hangupSeen != 0; }
bool TerminateSignalled() { return state.terminateSeen != 0; }
bool StopSignalled() { return state.hangupSeen != 0 || state.terminateSeen != 0 || state.interruptSeen != 0; }

void StopSignalSet(sigset_t& set) {
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
}

void EndByInterruptWhenSignalled() {
  const int signal = state.interruptSeen;
  if (signal == 0 || state.endingByInterrupt) return;
  state.endingByInterrupt = true;
  RunHookOnce();
  EndConsole(std::string());
  SetEndReason(signal == SIGINT ? "interrupt signal" : "quit signal");
  LogEnd(128 + signal);
  std::fflush(stdout);
  std::signal(signal, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  std::_Exit(128 + signal);
}

void SetExitThrowsForTests(bool enabled) { state.throwsForTests = enabled; }
void ResetExitHookForTests() { state.hookRan = false; }

void RehearseExits(bool enabled) { state.rehearsal = enabled; }

const ExitPathState& ExitPath() { return state; }

void ResetExitPath() { state = ExitPathState{}; }

}  // namespace host
