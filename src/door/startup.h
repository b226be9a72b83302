#pragma once
// Door set-up: configuration file and command line, drop files, local login,
// start-up and the exit hook.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/bounded_string.h"

namespace door {

struct DoorConfigLines {
  util::BoundedString<60> dropFileTypeText;
  util::BoundedString<60> dropPath;
  util::BoundedString<60> sysopNameText;
  util::BoundedString<60> bbsNameText;
};

// The program's command-line parameters (argv[1] onward).
void SetCommandLine(const std::vector<std::string>& parameters);

void ReadDoorConfig(DoorConfigLines& lines);
void ParseDoorCommandLine(DoorConfigLines& lines);
[[noreturn]] void ShowDoorHelp();
void ReadDropFile(int dropFileType, const DoorConfigLines& lines);
void LocalLogin();
void DoorStartup();
void OpenDoorPort();
void DoorExitHook();

// A start-up failure: the coloured report on the local console, the alarm
// tune, then the end of the program with the code.
[[noreturn]] void StartupFailure(std::string_view report, int code);

}  // namespace door
