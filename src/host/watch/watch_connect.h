#pragma once
// The client's side of a conversation with a door's console socket: finding
// the sockets of a directory, connecting with the peer's user checked, and
// the bounded waits every conversation goes through (each has one deadline
// as a whole).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/os/unique_fd.h"
#include "host/watch/watch_wire.h"

namespace host::watch {

// How long one conversation with a door may take as a whole: a watcher's
// hello and the first screen (or the refusal), a query and its answer.
inline constexpr std::int64_t kReplyWaitMs = 2000;

// A node number as the sockets name them, 1 to 255.
std::optional<unsigned> NodeNumber(std::string_view text);

struct NodeSocketFile {
  unsigned node = 0;
  std::string path;
};
// The node sockets of the directory, by node number.
std::vector<NodeSocketFile> NodeSocketFiles(const std::string& directory);
std::string NodeSocketPath(const std::string& directory, unsigned node);

enum class Reach : std::uint8_t {
  answered,     // a door of a user this one may watch answers
  absent,       // no socket at the path
  gone,         // a socket that nobody answers on: its door has ended
  busy,         // its door takes no connection now (stopped, or its queue full)
  unreachable,  // anything else: problem says what
};

struct Connection {
  os::UniqueFd fd;
  Reach reach = Reach::unreachable;
  uid_t doorUser = 0;   // the user the answering door runs as
  std::string problem;  // why it is not answered, as a line for the sysop
};

// Connects to a door and checks, before anything is sent, that it runs
// under this user or root. Never blocks.
Connection ConnectTo(const std::string& path);

// Waits until the descriptor is ready for the events; false once the
// deadline (monotonic) has passed or a signal that ends the program came.
bool WaitBefore(int fd, short events, std::int64_t deadline);
bool SendBefore(int fd, std::string_view bytes, std::int64_t deadline);
// What the door sends next, before the deadline; empty when nothing came or
// the connection ended.
std::string ReplyBefore(int fd, std::int64_t deadline);

// A door that refuses writes a line of text instead of messages.
bool IsTextLine(const std::string& reply);
// The refusal's whole text, as far as it comes before the deadline.
std::string RefusalText(int fd, std::string text, std::int64_t deadline);

// The node's state, asked and answered before the deadline.
std::optional<NodeReport> QueryNode(int fd, std::int64_t deadline);

}  // namespace host::watch
