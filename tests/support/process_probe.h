#pragma once
// What a test learns of time and of a running process: the milliseconds
// since a moment, and a field of the process's /proc status.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace testing_support {

using SteadyClock = std::chrono::steady_clock;

long MillisecondsSince(SteadyClock::time_point start);

// A field of /proc/<pid>/status in kB (VmRSS, VmHWM), -1 when not there.
long StatusKilobytes(pid_t pid, const std::string& field);

}  // namespace testing_support
