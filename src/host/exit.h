#pragma once
// The program's single exit path: the exit hook runs once, the terminal is
// restored and the final screen shown, then the process ends with the code.
#include <string>

namespace host {

using ExitHook = void (*)();

// Registers the one exit hook (the door kit's).
void RegisterExitHook(ExitHook hook);

// Ends the program: runs the exit hook once, restores the terminal, writes
// the optional message line to standard output, exits with the code.
[[noreturn]] void Exit(int code);
[[noreturn]] void ExitWithMessage(int code, const std::string& message);

// The I/O error stop: "Runtime error NNN at <where>." after the exit hook,
// exit code = the number (100 short read, 101 short write, else the OS error).
[[noreturn]] void IoErrorStop(int code, const char* where);

// Signals: SIGHUP reads as a lost carrier, SIGTERM as a sysop hang-up; both
// are only noted here and acted on by the key wait. SIGPIPE is ignored.
void InstallSignalHandlers();
bool HangupSignalled();
bool TerminateSignalled();

// Tests: the process end is replaced by throwing ProgramExit, and the hook's
// run-once guard can be reset.
struct ProgramExit {
  int code;
};
void SetExitThrowsForTests(bool enabled);
void ResetExitHookForTests();

}  // namespace host
