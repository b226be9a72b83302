#pragma once
// The scores from the shell: STAKKA.DAT listed (--scores), edited (--set,
// --blank), reset (--reset) and imported (--import) by scripts and timed
// events, under the same locks and in the same log as the door.
#include <string>
#include <vector>

namespace editor {

// Whether the parameters ask for one of these commands.
bool IsShellScoresCommand(const std::vector<std::string>& parameters);

// Runs the command; ends the program with its exit code.
[[noreturn]] void RunShellScores(const std::vector<std::string>& parameters);

}  // namespace editor
