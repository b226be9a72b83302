#include "host/os/exit.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/os/door_log.h"
#include "host/os/wakeup.h"

namespace host {

namespace {

ExitHook registeredHook = nullptr;
ConsoleEnd registeredConsoleEnd = nullptr;
bool hookRan = false;
bool exitThrows = false;
volatile std::sig_atomic_t hangupSeen = 0;
volatile std::sig_atomic_t terminateSeen = 0;
volatile std::sig_atomic_t interruptSeen = 0;  // the signal number, SIGINT or SIGQUIT

void RunHookOnce() {
  if (hookRan || registeredHook == nullptr) return;
  hookRan = true;
  registeredHook();
}

void OnSignal(int signal) {
  if (signal == SIGHUP) hangupSeen = 1;
  if (signal == SIGTERM) terminateSeen = 1;
  if (signal == SIGINT || signal == SIGQUIT) interruptSeen = signal;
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

void RegisterExitHook(ExitHook hook) { registeredHook = hook; }

void RegisterConsoleEnd(ConsoleEnd end) { registeredConsoleEnd = end; }

[[noreturn]] void ExitWithMessage(int code, const std::string& message) {
  RunHookOnce();
  EndConsole(message);
  if (!message.empty()) LogReportLine(message);
  LogEnd(code);
  std::fflush(stdout);
  if (exitThrows) throw ProgramExit{code};
  std::exit(code);
}

[[noreturn]] void Exit(int code) { ExitWithMessage(code, std::string()); }

[[noreturn]] void IoErrorStop(int code, const char* where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, where);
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

bool HangupSignalled() { return hangupSeen != 0; }
bool TerminateSignalled() { return terminateSeen != 0; }
bool StopSignalled() { return hangupSeen != 0 || terminateSeen != 0 || interruptSeen != 0; }

void StopSignalSet(sigset_t& set) {
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
}

void EndByInterruptWhenSignalled() {
  static bool ending = false;
  const int signal = interruptSeen;
  if (signal == 0 || ending) return;
  ending = true;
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

void SetExitThrowsForTests(bool enabled) { exitThrows = enabled; }
void ResetExitHookForTests() { hookRan = false; }

}  // namespace host
