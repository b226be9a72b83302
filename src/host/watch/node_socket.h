#pragma once
// The door's console socket: every running door offers its local console on
// a Unix socket, "skorpad-node<N>.sock" in the directory DOOR_CONSOLE names
// (unset: /run/skorpad when it exists, else the current directory; empty: no
// socket). Watchers of the door's own user, root and the console group
// (console_access.h) see the emulated screen as it is drawn and type local
// keys; a query gets the node's state. Nobody connected costs nothing.
#include <poll.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/os/output_queue.h"
#include "host/os/unique_fd.h"
#include "host/watch/watch_wire.h"
#include "pc/screen.h"

namespace host::watch {

// The longest message a watcher may send; anything longer ends its connection.
inline constexpr std::size_t kWatcherMaxPayload = 256;

// One program connected to the console socket: a watcher once it has said
// so, or a query of the node's state.
struct Watcher {
  os::UniqueFd fd;
  uid_t uid = 0;  // the peer's user, as the kernel gave it at the connect
  WireReader reader{kWatcherMaxPayload};
  os::OutputQueue unsent;
  bool watching = false;
  bool readOnly = false;   // a watcher that only looks: its keys are ignored
  bool awaitsEnd = false;  // a node command from the shell: it is sent the end line
  bool answered = false;   // a query was answered: the connection asks no more
  // It missed screen updates while its output waited: once that has gone
  // it is sent the whole screen.
  bool needsSnapshot = false;
  std::int64_t waitingSince = -1;  // when its output began to wait; -1 while none waits
};

// The console socket of the running door and what it tells its peers.
struct NodeSocketState {
  os::UniqueFd listener;
  std::string path;
  dev_t device = 0;  // the socket file made, so that only that one is removed
  ino_t inode = 0;
  unsigned node = 0;
  std::optional<gid_t> group;  // the console group, whose members may watch too
  std::vector<Watcher> watchers;
  pc::TextScreen published;  // the screen as the watchers in step have it
  NodeReport report;
  std::int64_t startedMs = 0;  // when the socket opened, on the monotonic clock
  std::int64_t lastActivityMs = 0;
  std::int64_t timeUpMs = -1;  // when the caller's time is up, on the monotonic clock; -1 before it is known
  // After a refusal the listener rests a moment, a timer watched in its place.
  os::UniqueFd listenerPause;
  bool listenerPaused = false;
  std::int64_t refusalLoggedMs = -1;  // when a refused peer was last logged
  int refusalsUnlogged = 0;           // refused since
};
NodeSocketState& NodeSocket();

// The doors' shared run directory, made by the package.
inline constexpr char kRunDirectory[] = "/run/skorpad";
// The highest node number: the door kit's node is 8 bits.
inline constexpr unsigned kMostNodes = 255;

// The directory of the console sockets: DOOR_CONSOLE, or when it is unset
// the run directory where it is a directory, else "."; none when
// DOOR_CONSOLE is empty.
std::optional<std::string> NodeSocketDirectory(const std::string& runDirectory = kRunDirectory);
std::string NodeSocketName(unsigned node);

// The socket address of a path; false when the path is too long for one.
bool SocketAddressFor(const std::string& path, sockaddr_un& address);

// Offers the console of this node, unless the path is taken: a path that is
// no socket of this user is left alone, as is a socket another door answers
// on; one that nobody answers is replaced. Of doors that start at once on a
// node exactly one gets it. Every outcome but success is a line in the door
// log.
void OpenNodeSocket(unsigned node);
// DOOR_NODE: unset or empty, the node of the drop file (or /N); "auto", a
// free node, the drop file's when it is free. None: a value it does not know.
enum class NodeChoice : std::uint8_t { dropFile, automatic };
std::optional<NodeChoice> NodeChoiceSetting();
inline constexpr char kNodeChoiceVariable[] = "DOOR_NODE";
inline constexpr char kNodeChoiceAllowed[] = "auto";

// Why a door holds no node's socket, and what the sysop can do about it
// (empty where there is nothing to name).
struct NoNodeReason {
  std::string why;
  std::string remedy;
};
inline constexpr char kNoConsoleDirectory[] = "DOOR_CONSOLE is empty: no node socket can hold a node";
// No socket can be made in the directory, the system having said error:
// the directory and the error named, and as the remedy the group to put
// the door's user in where the directory's group may write it, else that
// user let write it; DOOR_CONSOLE either way.
NoNodeReason DirectoryRefusal(const std::string& directory, int error);
NoNodeReason PathTooLong(const std::string& path);

// Offers the console on the preferred node when it is free, else on the
// lowest free one: binding a node's socket is the node's reservation, so no
// two doors ever hold one number. The node taken; none, with the reason,
// when no socket can be made or every node is taken.
std::optional<unsigned> OpenFreeNodeSocket(unsigned preferred, NoNodeReason& reason);

// What became of a socket whose door has ended without removing it.
enum class LeftSocket : std::uint8_t {
  removed,    // it is gone
  foreign,    // it is no socket of this user: left in place
  answering,  // a door answers on it (a new one has come): left in place
  locked,     // the directory's lock stayed taken: left in place
  failed,     // it could not be looked at or removed (errno says why)
};
// Removes it, under the directory's lock that doors claiming a path take.
LeftSocket RemoveLeftNodeSocket(const std::string& directory, const std::string& path);
bool NodeSocketOpen();

// The node's state for queries.
void SetNodeCaller(std::string_view name);
// The caller's line: its kind ("socket", "pty", ...) and, for a socket, the
// far end's address.
void SetNodeLine(std::string_view kind, std::string_view address);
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
void AddNodeSocketDescriptors(std::vector<pollfd>& watched, bool readKeys);
bool IsNodeSocketDescriptor(int fd);
// Whether someone may see the emulated screen now: false only for a
// headless console that nobody watches.
bool ConsoleSeen();
// Whether someone may type local keys now: the sysop at the door's own
// terminal, or a watcher that types (one that only looks does not).
bool SomeoneMayType();
bool ServeNodeSocketDescriptor(const pollfd& ready);

// Sends the watchers what changed on the emulated screen since the last
// update; called where the renderer draws.
void PublishScreenToWatchers();

// At the end of the run: the watchers get the final screen and the line,
// within a short bound, and the socket file goes.
void EndNodeSocket(const std::string& line);
// The socket file removed and every connection closed (tests, reset).
void CloseNodeSocket();
// For the fatal-signal path: only async-signal-safe calls.
void RemoveNodeSocketFile();

}  // namespace host::watch
