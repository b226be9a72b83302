#pragma once
// What a program run from a shell, a script or a timed event asks of its
// process: who runs it, and whether someone types on standard input.
#include <optional>
#include <string>

namespace host::os {

// The real user id, as the door log names the user of a shell command.
unsigned RealUserId();

bool StandardInputIsTerminal();

// One line read from standard input, without its line end; none at its end.
std::optional<std::string> ReadStandardInputLine();

}  // namespace host::os
