#include "util/file_helpers.h"

#include "host/clock.h"
#include "host/exit.h"
#include "util/console_helpers.h"

namespace util {

bool FileExists(std::string_view dosName) { return host::RegularFileExists(dosName); }

void OpenTextWithRetry(std::string_view dosName, host::TextFile& file) {
  host::AssignTextFile(file, dosName);
  for (int attempt = 1;; ++attempt) {
    const bool opened = host::TryOpenTextFile(file);
    host::Delay(1);
    if (opened) return;
    if (attempt == kOpenAttempts) {
      ConsoleWriteLn("Error accessing file!");
      host::Exit(0);
    }
  }
}

}  // namespace util
