#pragma once
// The programs on the far side of the console sockets: `--watch [N]` shows
// node N's local console on this terminal and types local keys into it
// (Ctrl-] leaves), `--nodes` lists the doors of the directory.
#include <string>
#include <vector>

namespace host::watch {

// Whether the command line asks for one of them.
bool IsWatchCommand(const std::vector<std::string>& args);

// Runs it; the exit code: 0 done, 1 a failure (no door answers, it refused
// or went away), 2 a command line to correct (not one node to choose, a bad
// node number, no terminal to watch on).
int RunWatchClient(const std::vector<std::string>& args);

}  // namespace host::watch
