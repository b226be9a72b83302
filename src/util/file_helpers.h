#pragma once
// The existence test, and the retries of an open that waits out a file that
// another program holds for a moment.
#include <string>
#include <string_view>

#include "host/loop/idle_wait.h"
#include "host/os/clock.h"
#include "host/os/exit.h"

namespace util {

// How often an open is tried, 1 ms apart, before the program gives up.
inline constexpr int kOpenAttempts = 5000;

// True for a regular file (read-only and hidden ones count); directories,
// devices, empty names and names with wildcards give false.
bool FileExists(std::string_view dosName);

// A Linux path (it starts with "/") rather than a DOS name: it keeps its
// case, and its directories are separated by "/".
bool IsLinuxPath(std::string_view name);

// A file's name as a report shows it: a Linux path as the path really opened
// or looked for (its own case, "/" between directories); a DOS name upper-cased,
// as DOS shows it.
std::string ShownPath(std::string_view name);

// Where the 1 ms pause of an open with retries falls: after every attempt
// (text files), or only after a failed one (the score file).
enum class RetryPause { AfterEveryAttempt, AfterFailure };

// Tries the open up to kOpenAttempts times, 1 ms apart; false when every
// attempt failed, or at once when a signal that ends every wait has come
// (host::os::StopSignalled): the caller then ends the run as its waits do.
template <typename TryOpen>
bool OpenWithRetry(TryOpen tryOpen, RetryPause pause) {
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    const bool opened = tryOpen();
    if (!opened && host::os::StopSignalled()) return false;
    if (!opened || pause == RetryPause::AfterEveryAttempt) host::loop::Delay(1);
    if (opened) return true;
  }
  return false;
}

}  // namespace util
