#pragma once
// The door configuration file and the command line.
#include <string>
#include <vector>

#include "door/config_lines.h"

namespace door {

// The program's command-line parameters (argv[1] onward).
void SetCommandLine(const std::vector<std::string>& parameters);

void ReadDoorConfig(DoorConfigLines& lines);
void ParseDoorCommandLine(DoorConfigLines& lines);
[[noreturn]] void ShowDoorHelp();

}  // namespace door
