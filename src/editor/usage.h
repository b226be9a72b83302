#pragma once
// The program's own texts beside the door: --help (and -h), the usage with
// its switches, settings and exit codes, and --version.
#include <optional>
#include <string>
#include <vector>

namespace editor {

// --help, -h or --version among the parameters: the text on standard output
// and the exit code 0; none otherwise. Nothing else is read or written.
std::optional<int> AnswerInformationSwitch(const std::vector<std::string>& parameters);

}  // namespace editor
