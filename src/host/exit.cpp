/*
 * Exit and IoErrorStop both end in ExitWithMessage, which runs the hook before ConsoleShutdown and
 * prints the message after it. SIGHUP and SIGTERM end nothing by themselves: the handler sets a
 * flag and calls WakeFromSignal. WaitOnLines checks the flags after each poll and returns early
 * when one is set.
 */
#include "host/exit.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/console_state.h"
#include "host/door_log.h"
#include "host/terminal.h"
#include "host/wakeup.h"

namespace host {

namespace {

ExitHook registeredHook = nullptr;
bool hookRan = false;
bool exitThrows = false;
volatile std::sig_atomic_t hangupSeen = 0;
volatile std::sig_atomic_t terminateSeen = 0;

void RunHookOnce() {
  if (hookRan || registeredHook == nullptr) return;
  // Set before the call, so a hook that itself exits does not start the hook again.
  hookRan = true;
  registeredHook();
}

void OnSignal(int signal) {
  if (signal == SIGHUP) hangupSeen = 1;
  if (signal == SIGTERM) terminateSeen = 1;
  WakeFromSignal();
}

}  // namespace

void RegisterExitHook(ExitHook hook) { registeredHook = hook; }

[[noreturn]] void ExitWithMessage(int code, const std::string& message) {
  RunHookOnce();
  ConsoleShutdown();
  std::FILE* stream = Interactive() ? stdout : ReportStream();
  if (!message.empty() && stream != nullptr) {
    std::fputs(message.c_str(), stream);
    std::fputs("\r\n", stream);
  }
  if (!message.empty()) LogReportLine(message);
  LogEnd(code);
  std::fflush(stdout);
  if (exitThrows) throw ProgramExit{code};
  std::exit(code);
}

[[noreturn]] void Exit(int code) { ExitWithMessage(code, std::string()); }

[[noreturn]] void IoErrorStop(int code, const char* where) {
  char line[64];
  // Padded to three digits, so code 5 reads 005; text beyond 63 characters is cut.
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, where);
  ExitWithMessage(code, line);
}

void InstallSignalHandlers() {
  // Comes before the handlers are installed, since OnSignal may call WakeFromSignal as soon as
  // they are.
  PrepareWakeup();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool HangupSignalled() { return hangupSeen != 0; }
bool TerminateSignalled() { return terminateSeen != 0; }

void SetExitThrowsForTests(bool enabled) { exitThrows = enabled; }
void ResetExitHookForTests() { hookRan = false; }

}  // namespace host
