/*
 * Answers from the process's real user id and standard input; a line ending in CR LF loses both
 * characters.
 */
#include "host/os/shell_process.h"

#include <unistd.h>

#include <iostream>

namespace host::os {

unsigned RealUserId() { return getuid(); }

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadStandardInputLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace host::os
