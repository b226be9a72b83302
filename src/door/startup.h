#pragma once
// Door start-up (skorpad/startup.h): the parts only the kit and the
// editor's checks use.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skorpad/startup.h"

namespace door {

// The door kit set up for a program's command line (argv[1] onward): the
// local ANSI interpreter at its start, DoorKitInit, and the parameters that
// DoorStartup reads.
void PrepareDoorKit(const std::vector<std::string>& parameters);

// "1 minute", "59 minutes".
std::string MinutesText(std::int32_t minutes);
void OpenDoorPort();

// The line's set-up as a run checks it, each fault ending the program with
// exit code 5: a DOOR_CHARSET or DOOR_DEL of an unknown value (right after
// the command line, with every run, local ones too), then, as the line
// opens, a line that DOOR32.SYS offers on no descriptor the door was started
// with, and a line that cannot be opened.
void CheckLineSettings();
void CheckDoorLine();
[[noreturn]] void LineOpenFailure();
// The console's settings, checked with them: a DOOR_CONSOLE_GROUP naming no
// group, a DOOR_NODE other than auto.
void CheckConsoleSettings();
// DOOR_NODE=auto finding no node it can claim, why, and the remedy (empty:
// a console directory the door may write).
[[noreturn]] void NoFreeNodeFailure(std::string_view why, std::string_view remedy);

}  // namespace door
