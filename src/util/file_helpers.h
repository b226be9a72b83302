#pragma once
// The existence test and the text open with retries that every reader of a
// text file uses.
#include <string_view>

#include "host/files.h"

namespace util {

// How often an open is tried, 1 ms apart, before the program gives up.
inline constexpr int kOpenAttempts = 5000;

// True for a regular file (read-only and hidden ones count); directories,
// devices, empty names and names with wildcards give false.
bool FileExists(std::string_view dosName);

// Opens the text file for reading, retrying (1 ms apart) while the open
// fails; after 5000 failures "Error accessing file!" and exit code 0.
void OpenTextWithRetry(std::string_view dosName, host::TextFile& file);

}  // namespace util
