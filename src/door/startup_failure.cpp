/*
 * Ends a failed start: UnknownSettingFailure builds the texts for a bad setting and hands them to
 * StartupFailure, which does not return.
 */
#include "door/startup_failure.h"

#include <string>

#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "screen/console_helpers.h"
#include "screen/report.h"
#include "util/text.h"

namespace door {

[[noreturn]] void StartupFailure(std::string_view report, host::os::ExitCode code, std::string_view reason,
                                 std::string_view remedy) {
  // Set first, since Exit does not return and the reason must be in place by then.
  host::os::SetEndReason(reason, remedy);
  screen::ConsolePrint(report);
  screen::AlarmTune();
  host::os::Exit(code);
}

void UnknownSettingFailure(std::string_view variableName, std::string_view value, std::string_view allowedValues) {
  // Control bytes in the value are made visible before it reaches the console or the log.
  const std::string variable(variableName), allowed(allowedValues), shown = util::VisibleText(value);
  StartupFailure("|03u|11nknown " + variable + " value |15" + shown + "|11 (" + allowed + ")!\r\n",
                 host::os::ExitCode::lineUnavailable, "unknown " + variable + " value " + shown,
                 "set " + variable + " to " + allowed + ", or leave it unset");
}

}  // namespace door
