/*
 * Reads the steady clock and the text of a /proc status file.
 */
#include "support/process_probe.h"

#include <cstdlib>

#include "support/file_bytes.h"

namespace testing_support {

long MillisecondsSince(SteadyClock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

long StatusKilobytes(pid_t pid, const std::string& field) {
  const std::string status = ReadBytes("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find(field + ":");
  // strtol skips the blanks after the colon and stops at the unit: "VmRSS:  1234 kB" gives 1234.
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + field.size() + 1, nullptr, 10);
}

}  // namespace testing_support
