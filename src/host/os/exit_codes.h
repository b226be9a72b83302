#pragma once
// The program's exit codes, written once: what each means in the door log's
// end line, when the program ends with it (the usage text), and what the
// sysop can do about it where the fault names no remedy of its own.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host::os {

enum class ExitCode : std::uint8_t {
  ended = 0,
  configNotFound = 1,
  configInvalid = 2,
  fileUnavailable = 3,
  dropFileNotFound = 4,
  lineUnavailable = 5,
  carrierLost = 10,
  sentBack = 69,
  shortRead = 100,
  shortWrite = 101,
  // The same codes as the programs beside the door give them: the command
  // line and --watch/--nodes.
  commandLineInvalid = configInvalid,
  scoresRefused = configInvalid,  // a command on the scores that cannot run, or a value it cannot write
  watchFailed = configNotFound,
  watchCannotRun = configInvalid,
  watchDropped = fileUnavailable,  // the door let a watch go that read too slowly
};

struct ExitCodeRow {
  ExitCode code;
  std::string_view shownAs;  // the code column of the usage text; empty: shown with the row before
  std::string_view meaning;  // the log's end line, when the end names no reason
  std::string_view when;     // the usage text: when the door ends with it (lines end at "\n")
  std::string_view remedy;   // what to do, where every fault with the code has that remedy
};

// The door's codes; any other (an OS error number of an I/O error stop) means
// an I/O error.
std::span<const ExitCodeRow> ExitCodes();

constexpr int CodeOf(ExitCode code) { return static_cast<int>(code); }
std::string_view ExitCodeMeaning(int code);
std::string_view ExitCodeRemedy(int code);

// The exit codes' part of the usage text, one line (or more) per code.
std::string ExitCodesHelp();

}  // namespace host::os
