#pragma once
// Door start-up: from the configuration to a ready door, and the exit hook
// that closes the line at every end of the program.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/os/exit_codes.h"

namespace door {

// Registers the exit hook, seeds the random generator, sets every setting to
// its default and clears helpBarShown.
void DoorKitInit();

void DoorStartup();
// "1 minute", "59 minutes".
std::string MinutesText(std::int32_t minutes);
void OpenDoorPort();
void DoorExitHook();

// The console's settings as a run checks them, right after the command line
// (local runs too): a DOOR_CONSOLE_GROUP naming no group, a DOOR_NODE other
// than auto, each reported with the values it takes and exit code 5.
void CheckConsoleSettings();
[[noreturn]] void UnknownSettingFailure(std::string_view variable, std::string_view value, std::string_view allowed);

// A start-up failure: the coloured report on the local console, the alarm
// tune, then the end of the program with the code. The reason names the fault
// for the log's end line, the remedy what the sysop can do about it.
[[noreturn]] void StartupFailure(std::string_view report, host::os::ExitCode code, std::string_view reason,
                                 std::string_view remedy);

}  // namespace door
