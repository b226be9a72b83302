#include "host/os/fatal_end.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "host/os/door_log.h"
#include "host/os/os_state.h"
#include "host/os/terminal_modes.h"

namespace host::os {

namespace {

// Where a handler runs when the fault was a stack overflow.
alignas(16) char alternateStack[64 * 1024];

int IndexOf(int signal) {
  for (int i = 0; i < static_cast<int>(std::size(kFatalSignals)); ++i)
    if (kFatalSignals[i] == signal) return i;
  return -1;
}

// The exit code a shell reports for a run the signal ended.
int CodeOfSignal(int signal) { return 128 + signal; }

// Both terminals back, and the end line once.
void EndOnce(const char* reason, int code) {
  RestoreEveryTerminal();
  if (Os().fatalEnd.cleanup != nullptr) Os().fatalEnd.cleanup();
  if (Os().fatalEnd.endLogged != 0) return;
  Os().fatalEnd.endLogged = 1;
  LogEndSignalSafe(reason, code);
}

// "fatal signal SIGSEGV" without allocating.
void FatalSignalReason(int signal, char (&reason)[48]) {
  const char* name = sigabbrev_np(signal);
  std::strcpy(reason, "fatal signal SIG");
  std::strncat(reason, name != nullptr ? name : "?", sizeof reason - std::strlen(reason) - 1);
}

void OnFatalSignal(int signal) {
  char reason[48];
  FatalSignalReason(signal, reason);
  EndOnce(reason, CodeOfSignal(signal));
  const int index = IndexOf(signal);
  if (index >= 0) sigaction(signal, &Os().fatalEnd.previous[index], nullptr);
  raise(signal);
}

// What the exception says, for the end line; copied so that nothing is
// allocated.
void UncaughtExceptionReason(char (&reason)[160]) {
  std::strcpy(reason, "uncaught exception");
  const char* what = nullptr;
  try {
    if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::exception& exception) {
    what = exception.what();
  } catch (...) {}
  if (what == nullptr) return;
  std::strcat(reason, ": ");
  std::strncat(reason, what, sizeof reason - std::strlen(reason) - 1);
}

[[noreturn]] void OnUncaughtException() {
  char reason[160];
  UncaughtExceptionReason(reason);
  EndOnce(reason, CodeOfSignal(SIGABRT));
  // The runtime's own handler says on standard error what was thrown, then
  // aborts.
  if (Os().fatalEnd.previousTerminate != nullptr) Os().fatalEnd.previousTerminate();
  std::abort();
}

// Unless one is there already (a sanitizer's).
void ProvideAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);
}

}  // namespace

void InstallFatalEndHandlers() {
  if (Os().fatalEnd.installed) return;
  Os().fatalEnd.installed = true;
  ProvideAlternateStack();
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < static_cast<int>(std::size(kFatalSignals)); ++i)
    sigaction(kFatalSignals[i], &action, &Os().fatalEnd.previous[i]);
  Os().fatalEnd.previousTerminate = std::set_terminate(OnUncaughtException);
}

void RegisterFatalCleanup(FatalCleanup cleanup) { Os().fatalEnd.cleanup = cleanup; }

void NoteEndLogged() { Os().fatalEnd.endLogged = 1; }

void ResetFatalEnd() {
  if (Os().fatalEnd.installed) {
    for (int i = 0; i < static_cast<int>(std::size(kFatalSignals)); ++i)
      sigaction(kFatalSignals[i], &Os().fatalEnd.previous[i], nullptr);
    std::set_terminate(Os().fatalEnd.previousTerminate);
  }
  Os().fatalEnd.installed = false;
  Os().fatalEnd.endLogged = 0;
  Os().fatalEnd.cleanup = nullptr;
}

}  // namespace host::os
