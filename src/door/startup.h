#pragma once
// Door start-up: from the configuration to a ready door, and the exit hook
// that closes the line at every end of the program.
#include <string_view>

namespace door {

// Registers the exit hook, seeds the random generator, sets every setting to
// its default and clears helpBarShown.
void DoorKitInit();

void DoorStartup();
void OpenDoorPort();
void DoorExitHook();

// A start-up failure: the coloured report on the local console, the alarm
// tune, then the end of the program with the code.
[[noreturn]] void StartupFailure(std::string_view report, int code);

}  // namespace door
