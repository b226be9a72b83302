#pragma once
// How a door ends: the exit codes it gives the BBS, and the single exit
// path that every end takes (the exit hook once, the terminal put back, the
// door log's end line).
#include <cstdint>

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
};

constexpr int CodeOf(ExitCode code) { return static_cast<int>(code); }

// Ends the program: runs the exit hook once, restores the terminal, writes
// the door log's end line, exits with the code.
[[noreturn]] void Exit(ExitCode code);

}  // namespace host::os
