// Zandrell Stakka Editor: the sysop's editor of STAKKA.DAT, run as a door.
#include <string>
#include <vector>

#include "door/settings.h"
#include "door/startup.h"
#include "editor/editor.h"
#include "host/exit.h"
#include "host/terminal.h"
#include "screen/ansi.h"

int main(int argc, char** argv) {
  // The console: interactive on a terminal, otherwise headless.
  host::InstallSignalHandlers();
  host::ConsoleStartup();
  screen::AnsiInit();
  door::DoorKitInit();
  // The door kit runs under the editor's own name and configuration file.
  door::DoorSettings.programName = "Zandrell Stakka Editor";
  door::DoorSettings.configFileName = "SKORPAD.CFG";
  door::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  door::DoorStartup();
  editor::LoadEditorConfig();
  editor::DrawEditorScreen();
  editor::RunEditor();
  host::Exit(0);
}
