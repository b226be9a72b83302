#pragma once
// The programs on the far side of the console sockets: `--watch [N]` shows
// node N's local console on this terminal and types local keys into it
// (Ctrl-] leaves; `--read-only` or `--spy` only looks, `--follow` waits for
// the node's calls, `--chat` starts the chat), `--nodes [--json]` lists the
// doors of the directory, `--hangup N` and `--kick N` end a door as Alt-H
// and Alt-K do.
#include <string>
#include <vector>

namespace host::watch {

// Whether the command line names one of them or their options.
bool IsWatchCommand(const std::vector<std::string>& args);

// Runs it; the exit code: 0 done, 1 a failure (no door answers, it refused
// or went away), 2 a command line to correct (not one node to choose, a bad
// node number, no terminal to watch on).
int RunWatchClient(const std::vector<std::string>& args);

}  // namespace host::watch
