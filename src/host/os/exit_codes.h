#pragma once
// The program's exit codes, written once: what each means in the door log's
// end line, when the program ends with it (the usage text), and what the
// sysop can do about it where the fault names no remedy of its own.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "skorpad/exit.h"

namespace host::os {

struct ExitCodeRow {
  ExitCode code;
  std::string_view shownAs;  // the code column of the usage text; empty: shown with the row before
  std::string_view meaning;  // the log's end line, when the end names no reason
  std::string_view when;     // the usage text: when the door ends with it (lines end at "\n")
  std::string_view remedy;   // what to do, where every fault with the code has that remedy
};

// The same codes as the programs beside the door give them: the command
// line, the commands on the scores and --watch/--nodes.
constexpr ExitCode kCommandLineInvalid = ExitCode::configInvalid;
constexpr ExitCode kScoresRefused = ExitCode::configInvalid;  // a command that cannot run, or a value it cannot write
constexpr ExitCode kWatchFailed = ExitCode::configNotFound;
constexpr ExitCode kWatchCannotRun = ExitCode::configInvalid;
constexpr ExitCode kWatchDropped = ExitCode::fileUnavailable;  // the door let a watch go that read too slowly

// The door's codes; any other (an OS error number of an I/O error stop) means
// an I/O error.
std::span<const ExitCodeRow> ExitCodes();

std::string_view ExitCodeMeaning(int code);
std::string_view ExitCodeRemedy(int code);

// The exit codes' part of the usage text, one line (or more) per code.
std::string ExitCodesHelp();

}  // namespace host::os
