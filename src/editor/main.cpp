// Zandrell Stakka Editor: the sysop's editor of STAKKA.DAT, run as a door.
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/startup.h"
#include "editor/commands.h"
#include "editor/editor_config.h"
#include "editor/editor_screen.h"
#include "host/console/sysop_terminal.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/inherited_fds.h"
#include "kit/settings.h"
#include "screen/ansi.h"

int main(int argc, char** argv) {
  // Before any descriptor of the program's own: which ones the BBS handed over.
  host::NoteInheritedDescriptors();
  // The console: interactive on a terminal, otherwise headless.
  host::InstallSignalHandlers();
  host::ConsoleStartup();
  screen::AnsiInit();
  door::DoorKitInit();
  // The door kit runs under the editor's own name and configuration file.
  kit::DoorSettings.programName = "Zandrell Stakka Editor";
  kit::DoorSettings.configFileName = "SKORPAD.CFG";
  host::SetDoorLogFileName("SKORPAD.LOG");
  door::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  door::DoorStartup();
  editor::LoadEditorConfig();
  editor::DrawEditorScreen();
  editor::RunEditor();
  host::SetEndReason("the editor was left with ESC");
  host::Exit(0);
}
