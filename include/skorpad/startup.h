#pragma once
// A door's life: StartDoorProgram first, then the door's own settings
// (kit::DoorSettings), then DoorStartup, which reads the configuration file,
// the command line and the drop file and opens the line and the console
// socket; every end of the program (host::os::Exit, skorpad/exit.h) runs
// the exit hook once.

namespace door {

// What a door's main() does first, before any descriptor of its own: notes
// the descriptors the BBS handed over, installs the signal handlers, starts
// the sysop's console (a terminal, or headless), then DoorKitInit, and keeps
// the command line for DoorStartup.
void StartDoorProgram(int argc, char** argv);

// Registers the exit hook and the sysop's keys, seeds the random generator,
// sets every setting to its default and clears the help bar.
void DoorKitInit();

// From the configuration to a ready door; a fault ends the program with its
// exit code.
void DoorStartup();

// Run once at every end of the program: closes the line unless local.
void DoorExitHook();

}  // namespace door
