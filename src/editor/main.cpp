// Zandrell Stakka Editor: the sysop's editor of STAKKA.DAT, run as a door.
#include <optional>
#include <string>
#include <vector>

#include "door/startup.h"
#include "editor/commands.h"
#include "editor/editor_config.h"
#include "editor/editor_screen.h"
#include "editor/linux_switches.h"
#include "editor/shell_scores.h"
#include "host/console/console_client.h"
#include "host/console/sysop_terminal.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/inherited_fds.h"

int main(int argc, char** argv) {
  // Before any descriptor of the program's own: which ones the BBS handed over.
  host::NoteInheritedDescriptors();
  const std::vector<std::string> parameters(argv + 1, argv + argc);
  if (const std::optional<int> answered = editor::AnswerInformationSwitch(parameters)) return *answered;
  // Watching a running door or listing them: no door of its own.
  if (host::IsConsoleClientCommand(parameters)) return host::RunConsoleClient(parameters);
  // The scores from a shell or a script: no door either.
  if (editor::IsShellScoresCommand(parameters)) editor::RunShellScores(parameters);
  host::InstallSignalHandlers();
  if (editor::CheckRequested(parameters)) return editor::CheckSetUp(parameters);
  // The console: interactive on a terminal, otherwise headless.
  host::ConsoleStartup();
  editor::PrepareRun(parameters);
  door::DoorStartup();
  editor::LoadEditorConfig();
  editor::DrawEditorScreen();
  editor::RunEditor();
  host::SetEndReason("the editor was left with ESC");
  host::Exit(0);
}
