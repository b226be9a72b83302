#pragma once
// How a door's start fails: the report on the local console, the alarm tune,
// the reason and remedy for the log and --check, and the exit code. The
// configuration, the drop files and the settings' checks end through it.
#include <string_view>

#include "host/os/exit_codes.h"

namespace door {

// A start-up failure: the coloured report on the local console, the alarm
// tune, then the end of the program with the code. The reason names the fault
// for the log's end line, the remedy what the sysop can do about it.
[[noreturn]] void StartupFailure(std::string_view report, host::os::ExitCode code, std::string_view reason,
                                 std::string_view remedy);

// A setting of a value the door does not know, with the values it takes.
[[noreturn]] void UnknownSettingFailure(std::string_view variable, std::string_view value, std::string_view allowed);

}  // namespace door
