#pragma once
// The set-up check, --check, which reads the whole set-up as a run would and
// reports it, and the preparation every run and the check start from.
#include <optional>
#include <string>
#include <vector>

namespace editor {

bool CheckRequested(const std::vector<std::string>& parameters);

// The door kit under the editor's name and configuration file, with the
// program's command line: what every run and the check start from.
void PrepareRun(const std::vector<std::string>& parameters);

// Reads SKORPAD.CFG, the command line, the drop file, the line settings and
// STAKKA.DAT as the run would, opening nothing towards the caller and
// changing nothing; one line each on standard output. Returns the exit code
// the run would end its start with: that of the first fault, 0 when all is
// well.
int CheckSetUp(const std::vector<std::string>& parameters);

}  // namespace editor
