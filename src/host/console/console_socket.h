#pragma once
// The door's console socket: every running door offers its local console on
// a Unix socket, "skorpad-node<N>.sock" in the directory DOOR_CONSOLE names
// (unset: the current directory; empty: no socket). Watchers of the door's
// own user or root see the emulated screen as it is drawn and type local
// keys; a query gets the node's state. Nobody connected costs nothing.
#include <poll.h>
#include <sys/un.h>

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The directory of the console sockets; none when DOOR_CONSOLE is empty.
std::optional<std::string> ConsoleDirectory();
std::string ConsoleSocketName(unsigned node);

// Whether a peer's user may see the console: the same user, or root.
bool PeerUserAllowed(int fd);

// The socket address of a path; false when the path is too long for one.
bool SocketAddressFor(const std::string& path, sockaddr_un& address);

// Offers the console of this node, unless the path is taken: a path that is
// no socket of this user is left alone, as is a socket another door answers
// on; one that nobody answers is replaced. Every outcome but success is a
// line in the door log.
void OpenConsoleSocket(unsigned node);
bool ConsoleSocketOpen();

// The node's state for queries.
void SetNodeCaller(std::string_view name);
// The moment the caller's time is up, on the monotonic clock: a query gets
// the whole minutes left until then, counted when it asks.
void SetNodeTimeUpAt(std::int64_t monotonicMs);
// A key came, at this monotonic time (the key wait's own reading).
void NoteNodeActivity(std::int64_t monotonicMs);
// What the door is doing ("command prompt", "field edit", ...) while the
// guard lives; then what it did before.
std::string SetNodeDoing(std::string_view doing);
class NodeDoing {
 public:
  explicit NodeDoing(std::string_view doing) : before_(SetNodeDoing(doing)) {}
  ~NodeDoing() { SetNodeDoing(before_); }
  NodeDoing(const NodeDoing&) = delete;
  NodeDoing& operator=(const NodeDoing&) = delete;

 private:
  std::string before_;
};

// The idle wait's part: the descriptors to poll (watchers' input only when
// readKeys and the keyboard has room), and serving one that poll found
// ready; true when local keys came.
void AddConsoleDescriptors(std::vector<pollfd>& watched, bool readKeys);
bool IsConsoleDescriptor(int fd);
// Whether someone may see the emulated screen now: false only for a
// headless console that nobody watches.
bool ConsoleSeen();
bool ServeConsoleDescriptor(const pollfd& ready);

// Sends the watchers what changed on the emulated screen since the last
// update; called where the renderer draws.
void PublishScreenToWatchers();

// At the end of the run: the watchers get the final screen and the line,
// within a short bound, and the socket file goes.
void EndConsoleSocket(const std::string& line);
// The socket file removed and every connection closed (tests, reset).
void CloseConsoleSocket();
// For the fatal-signal path: only async-signal-safe calls.
void RemoveConsoleSocketFile();

}  // namespace host
