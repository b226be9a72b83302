#include "support/traced_calls.h"

#include <sstream>

namespace testing_support {

namespace {

// A line of strace's output that reads the mark alone: read(N, "m", ...).
bool ReadsMark(const std::string& line, char mark) {
  return line.find(" read(") != std::string::npos &&
         line.find(std::string(", \"") + mark + "\", ") != std::string::npos;
}

// A call, not a signal's delivery (--- SIG... ---).
bool IsCall(const std::string& line) {
  return line.find('(') != std::string::npos && line.find(" --- ") == std::string::npos;
}

}  // namespace

std::optional<double> CallsPerMark(const std::string& trace, const std::string& marks) {
  std::istringstream stream(trace);
  std::size_t next = 0;
  int calls = 0;
  for (std::string line; next < marks.size() && std::getline(stream, line);) {
    if (next > 0) calls += IsCall(line);
    if (ReadsMark(line, marks[next])) ++next;
  }
  if (marks.size() < 2 || next < marks.size()) return std::nullopt;
  return static_cast<double>(calls) / static_cast<double>(marks.size() - 1);
}

}  // namespace testing_support
