#pragma once
// What the directory of the node sockets would give a door, learnt
// without making a socket: for the set-up check.
#include <string>

#include "host/watch/node_socket.h"

namespace host::watch {

struct NodeSocketDirectoryInspection {
  std::string directory;  // as DOOR_CONSOLE (or its default) names it
  std::string found;      // "mode 0770, group bbs, writable: skorpad-node1.sock"
  bool usable = false;    // the node's socket can be made there
  NoNodeReason refusal;   // why not, as a door given DOOR_NODE=auto would end
};

// The directory of the node's console socket; an empty directory when
// DOOR_CONSOLE is empty (no socket at all).
NodeSocketDirectoryInspection InspectNodeSocketDirectory(unsigned node);

}  // namespace host::watch
