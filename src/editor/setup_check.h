#pragma once
// The set-up check, --check, which reads the whole set-up as a run would and
// reports it, and the preparation every run and the check start from.
#include <optional>
#include <string>
#include <vector>

namespace editor {

bool CheckRequested(const std::vector<std::string>& parameters);

// The door kit runs under the editor's own name, configuration file and log.
void UseEditorNames();

// The door kit under the editor's names, with the program's command line
// (door::PrepareDoorKit): what the check and the scores' commands start
// from, as a run does.
void PrepareRun(const std::vector<std::string>& parameters);

// Reads SKORPAD.CFG, the command line, the drop file, the line settings and
// STAKKA.DAT as the run would, opening nothing towards the caller and
// changing nothing; one line each on standard output. Returns the exit code
// the run would end its start with: that of the first fault, 0 when all is
// well.
int CheckSetUp(const std::vector<std::string>& parameters);

}  // namespace editor
