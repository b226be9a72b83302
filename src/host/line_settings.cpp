/*
 * Finds the line text of a port: one given to AssignLine first, then DOOR_COM<n> counted from 1,
 * then /dev/ttyS<port>. Assignments stay in one map until ClearAssignedLines, a later one
 * replacing an earlier.
 */
#include "host/line_settings.h"

#include <cstdlib>
#include <map>

namespace host {

namespace {

std::map<std::uint16_t, std::string> assignedLines;

}  // namespace

std::string LineSetting(std::uint16_t port) {
  if (const auto assigned = assignedLines.find(port); assigned != assignedLines.end()) return assigned->second;
  const std::string variable = "DOOR_COM" + std::to_string(port + 1);
  const char* value = std::getenv(variable.c_str());
  return value != nullptr ? std::string(value) : "/dev/ttyS" + std::to_string(port);
}

void AssignLine(std::uint16_t port, std::string_view setting) { assignedLines[port] = std::string(setting); }

void ClearAssignedLines() { assignedLines.clear(); }

}  // namespace host
