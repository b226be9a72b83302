// Zandrell Stakka Editor: the sysop's editor of STAKKA.DAT, run as a door.
#include <optional>
#include <string>
#include <vector>

#include "door/startup.h"
#include "editor/commands.h"
#include "editor/editor_config.h"
#include "editor/editor_screen.h"
#include "editor/long_options.h"
#include "editor/setup_check.h"
#include "editor/shell_scores.h"
#include "editor/usage.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/inherited_fds.h"
#include "host/watch/watch_client.h"

int main(int argc, char** argv) {
  // Before any descriptor of the program's own: which ones the BBS handed over.
  host::os::NoteInheritedDescriptors();
  const std::vector<std::string> parameters(argv + 1, argv + argc);
  if (const std::optional<int> refused = editor::RefuseUnknownOptions(parameters)) return *refused;
  if (const std::optional<int> answered = editor::AnswerInformationSwitch(parameters)) return *answered;
  // Watching a running door or listing them: no door of its own.
  if (host::watch::IsWatchCommand(parameters)) return host::watch::RunWatchClient(parameters);
  // The scores from a shell or a script: no door either.
  if (editor::IsShellScoresCommand(parameters)) editor::RunShellScores(parameters);
  if (editor::CheckRequested(parameters)) {
    host::os::InstallSignalHandlers();
    return editor::CheckSetUp(parameters);
  }
  // The door kit's start, the console interactive on a terminal, otherwise
  // headless; then the editor's names.
  door::StartDoorProgram(argc, argv);
  editor::UseEditorNames();
  door::DoorStartup();
  editor::LoadEditorConfig();
  editor::DrawEditorScreen();
  editor::RunEditor();
  host::os::SetEndReason("the editor was left with ESC");
  host::os::Exit(host::os::ExitCode::ended);
}
