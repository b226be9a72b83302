/*
 * Opens a text file with retries and sorts a final failure into two ends: a signal that came
 * meanwhile, or a file that stayed unavailable.
 */
#include "door/text_files.h"

#include <cstring>
#include <string>

#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "screen/report.h"
#include "terminal/input.h"
#include "util/file_helpers.h"

namespace door {

namespace {

[[noreturn]] void StopTextFileUnavailable(std::string_view dosName, const host::os::TextFile& file) {
  const std::string name(dosName);
  host::os::SetEndReason(name + " could not be opened",
                         "another program holds it with an exclusive lock, or the door's user may not read it");
  screen::ConsoleWriteLn("Error accessing file!");
  // A nonzero openError is a system error number and gives its text; zero is reported as a lock.
  host::os::SetEndReason(file.openError != 0 ? name + " cannot be read: " + std::strerror(file.openError)
                                             : name + " still locked by another program");
  host::os::Exit(host::os::ExitCode::fileUnavailable);
}

}  // namespace

void OpenTextWithRetry(std::string_view dosName, host::os::TextFile& file) {
  host::os::AssignTextFile(file, dosName);
  if (util::OpenWithRetry([&file] { return host::os::TryOpenTextFile(file); }, util::RetryPause::AfterEveryAttempt))
    return;
  // Must come before the stop below, or a hang-up during the retries would end as a file failure.
  terminal::EndRunWhenSignalled();
  StopTextFileUnavailable(dosName, file);
}

}  // namespace door
