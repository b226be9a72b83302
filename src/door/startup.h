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

// The line's set-up as a run checks it, each fault ending the program with
// exit code 5: a DOOR_CHARSET or DOOR_DEL of an unknown value (right after
// the command line, with every run, local ones too), then, as the line
// opens, a line that DOOR32.SYS offers on no descriptor the door was started
// with, and a line that cannot be opened.
void CheckLineSettings();
// A setting of a value the door does not know, with the values it takes.
[[noreturn]] void UnknownSettingFailure(std::string_view variable, std::string_view value, std::string_view allowed);
void CheckDoorLine();
[[noreturn]] void LineOpenFailure();
// The console's settings, checked with them: a DOOR_CONSOLE_GROUP naming no
// group, a DOOR_NODE other than auto.
void CheckConsoleSettings();
// DOOR_NODE=auto finding no node it can claim, and why.
[[noreturn]] void NoFreeNodeFailure(std::string_view why);

// A start-up failure: the coloured report on the local console, the alarm
// tune, then the end of the program with the code. The reason names the fault
// for the log's end line, the remedy what the sysop can do about it.
[[noreturn]] void StartupFailure(std::string_view report, host::os::ExitCode code, std::string_view reason,
                                 std::string_view remedy);

}  // namespace door
