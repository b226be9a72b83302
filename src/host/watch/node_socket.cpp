#include "host/watch/node_socket.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/fatal_end.h"
#include "host/os/users.h"
#include "host/os/wakeup.h"
#include "host/sysop/keyboard.h"
#include "host/sysop/sysop_state.h"
#include "host/watch/console_access.h"
#include "host/watch/watch_wire.h"
#include "pc/visible_text.h"

namespace host::watch {

namespace {

NodeSocketState nodeSocket;

}  // namespace

NodeSocketState& NodeSocket() { return nodeSocket; }

namespace {

// The path kept for the fatal-signal path, which may not allocate.
char signalPath[sizeof(sockaddr_un::sun_path)];

// Keys from watchers wait in the keyboard's queue; past this many the
// watchers' input is left in their sockets until the door reads on.
constexpr std::size_t kMaxQueuedKeys = 1024;
// A watcher whose output has waited this long is disconnected.
constexpr std::int64_t kWatcherStallMs = 30000;
// At the end, how long the watchers may take to read the last screen.
constexpr int kEndFlushMs = 200;
constexpr int kListenBacklog = 8;
// How long a door or --nodes waits for the directory's lock to remove a
// socket left behind, and how often it looks.
constexpr std::int64_t kDirectoryLockWaitMs = 1000;
constexpr int kDirectoryLockPollMs = 5;
// Connections served at once, watchers and queries together; more wait in
// the listener's queue until one ends.
constexpr std::size_t kMaxConnections = 16;
// What a refused peer's bytes are read of before its connection closes:
// more than a watcher's hello and keys, and taken in one read.
constexpr std::size_t kRefusedDrainBytes = 4096;
constexpr std::int64_t kRefusalLogEveryMs = 60000;
// After a refusal the listener rests this long: peers that connect again
// and again wait in its queue (their connects block) instead of keeping
// the door busy, and a welcome watcher waits no longer than this.
constexpr long kRefusalPauseNs = 10'000'000;

// A socket of the door's own user: the only kind of path it may replace or
// remove. The path itself is looked at, a symbolic link is not followed.
bool OwnSocket(const struct stat& st) { return S_ISSOCK(st.st_mode) && st.st_uid == geteuid(); }

// Whether a door answers on the socket at the path.
bool Answers(const sockaddr_un& address) {
  // Non-blocking: a door whose queue of connections is full (stopped, or
  // busy) answers EAGAIN at once instead of holding this one up.
  const os::UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return false;
  if (connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  return errno != ECONNREFUSED && errno != ENOENT;
}

// The directory's lock, held by whoever removes a socket left behind, so
// that of two that find it at once only one removes it, and the other then
// finds the new one. Given up after a bound (a stopped program holds it).
os::UniqueFd LockDirectory(const std::string& directory) {
  os::UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::int64_t deadline = os::MonotonicMs() + kDirectoryLockWaitMs;
  while (fd && flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if ((errno == EWOULDBLOCK || errno == EINTR) && os::MonotonicMs() < deadline)
      poll(nullptr, 0, kDirectoryLockPollMs);
    else
      fd.reset();
  }
  return fd;
}

// Removes the socket at the path when it is this user's and nobody answers
// on it, and only when the caller holds the directory's lock (otherwise:
// locked). Every claim puts a socket there that already listens, so a
// refused connection means its door has ended.
LeftSocket RemoveIfLeft(const std::string& path, const sockaddr_un& address, bool locked) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? LeftSocket::removed : LeftSocket::failed;
  if (!OwnSocket(st)) return LeftSocket::foreign;
  if (Answers(address)) return LeftSocket::answering;
  if (!locked) return LeftSocket::locked;
  return unlink(path.c_str()) == 0 || errno == ENOENT ? LeftSocket::removed : LeftSocket::failed;
}

// Whether this process holds the group: its own or a supplementary one.
bool HoldsGroup(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// What the sysop does about a directory that refused the door's socket: a
// directory its group may write wants the door's user in that group.
std::string DirectoryRemedy(const std::string& directory, int error) {
  const std::string shown = pc::VisibleText(directory);
  const std::string user = "the door's user, " + os::UserText(geteuid());
  const std::string elsewhere = ", or set DOOR_CONSOLE to a directory that user may write";
  struct stat st {};
  if (error == ENOENT) return "make " + shown + " for " + user + elsewhere;
  if ((error == EACCES || error == EPERM) && stat(directory.c_str(), &st) == 0 && st.st_uid != geteuid() &&
      (st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_IXGRP) != 0 && !HoldsGroup(st.st_gid))
    return "put " + user + ", in group " + GroupName(st.st_gid) + ", which may write " + shown + elsewhere;
  return "let " + user + ", write " + shown + elsewhere;
}

// Bound with mode 0600: nobody but the user (and root) can connect until
// the console group is given.
os::UniqueFd BindListener(const sockaddr_un& address) {
  os::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fd;
  const mode_t previous = umask(0177);
  const bool bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(previous);
  if (!bound || listen(fd.get(), kListenBacklog) != 0) fd.reset();
  return fd;
}

// A socket made and listening under a name of this process's own, before
// it takes the node's path: no one ever finds the node's path bound by a
// door that does not listen yet.
struct Claim {
  os::UniqueFd listener;
  std::string name;
  struct stat st {};
};

// The console group's members may connect too: the socket becomes 0660
// with that group, before it takes the node's path. A group the door's user
// does not hold leaves it 0600, and says so in the log.
void OpenToConsoleGroup(const std::string& name, std::optional<gid_t> group) {
  if (!group) return;
  if (chown(name.c_str(), static_cast<uid_t>(-1), *group) != 0 || chmod(name.c_str(), 0660) != 0)
    os::DoorLog("console: the socket cannot be given the group " + GroupName(*group) + " (" + std::strerror(errno) +
                "): only the door's user and root may watch");
}

// Its name in the nodes' directory is never longer than a node's own
// (".skorpad-" and a pid of at most 7 digits), so it fits where that fits.
bool MakeClaim(const std::string& directory, std::optional<gid_t> group, Claim& claim) {
  claim.name = directory + "/.skorpad-" + std::to_string(getpid());
  sockaddr_un address;
  if (!SocketAddressFor(claim.name, address)) {
    errno = ENAMETOOLONG;
    return false;
  }
  // One of a dead process that had this pid.
  if (lstat(claim.name.c_str(), &claim.st) == 0 && OwnSocket(claim.st)) unlink(claim.name.c_str());
  claim.listener = BindListener(address);
  if (claim.listener) OpenToConsoleGroup(claim.name, group);
  return claim.listener && lstat(claim.name.c_str(), &claim.st) == 0;
}

// Takes the node's path with the claim's socket: a hard link is made only
// where no file is, so of two doors exactly one gets the path.
bool TakePath(const std::string& path, const Claim& claim) { return link(claim.name.c_str(), path.c_str()) == 0; }

// Why the path stays someone else's, for the log.
std::string WhyNotTaken(LeftSocket state) {
  switch (state) {
    case LeftSocket::foreign: return "is not a socket of this user: left alone";
    case LeftSocket::answering: return "answers: another door runs on this node";
    case LeftSocket::locked: return "is left by a door that ended, and its directory stays locked: left alone";
    case LeftSocket::removed:
    case LeftSocket::failed: break;
  }
  return std::string("cannot be made: ") + std::strerror(errno);
}

// Claims the node's path; a socket of this user that nobody answers on (its
// door ended without removing it) is replaced, every other file left alone.
// False with the reason when the path stays someone else's.
bool ClaimPath(const std::string& directory, const std::string& path, const Claim& claim, LeftSocket& held) {
  held = LeftSocket::failed;
  if (TakePath(path, claim)) return true;
  if (errno != EEXIST) return false;
  sockaddr_un address;
  SocketAddressFor(path, address);
  // A live socket or another user's is seen without the lock; only one to
  // be removed waits for it.
  held = RemoveIfLeft(path, address, false);
  if (held == LeftSocket::locked) {
    const os::UniqueFd lock = LockDirectory(directory);
    held = RemoveIfLeft(path, address, lock.valid());
  }
  if (held != LeftSocket::removed) return false;
  if (TakePath(path, claim)) return true;
  held = errno == EEXIST ? LeftSocket::answering : LeftSocket::failed;
  return false;
}

// Removes the socket file only while it is still the one this door made.
void RemoveOwnSocketFile() {
  NodeSocketState& s = NodeSocket();
  struct stat st {};
  if (!s.path.empty() && lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.device && st.st_ino == s.inode)
    unlink(s.path.c_str());
  signalPath[0] = '\0';
}

int WatcherCount() {
  return static_cast<int>(std::count_if(NodeSocket().watchers.begin(), NodeSocket().watchers.end(),
                                        [](const Watcher& w) { return w.watching; }));
}

int SpyCount() {
  return static_cast<int>(std::count_if(NodeSocket().watchers.begin(), NodeSocket().watchers.end(),
                                        [](const Watcher& w) { return w.watching && w.readOnly; }));
}

// Writes what waits, as far as the watcher takes it now; false when the
// connection failed or has waited too long.
bool FlushWatcher(Watcher& w) {
  const auto writeSome = [&w](const std::uint8_t* data, std::size_t size) {
    return send(w.fd.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  if (w.unsent.Flush(writeSome) == os::FlushResult::failed) return false;
  if (w.unsent.Empty()) {
    w.waitingSince = -1;
    return true;
  }
  if (w.waitingSince < 0) w.waitingSince = os::MonotonicMs();
  return os::MonotonicMs() - w.waitingSince < kWatcherStallMs;
}

void SendSnapshot(Watcher& w) {
  w.unsent.Append(EncodeWire(WireType::screen, EncodeScreen(NodeSocket().published, nullptr)));
  w.needsSnapshot = false;
}

NodeReport CurrentReport() {
  NodeReport report = NodeSocket().report;
  report.pid = getpid();
  const std::int64_t nowSecond = os::MonotonicMs() / 1000;
  report.minutesIdle = static_cast<int>((os::MonotonicMs() - NodeSocket().lastActivityMs) / 60000);
  // Whole minutes, as the bar shows them: a minute begun counts.
  if (NodeSocket().timeUpMs >= 0)
    report.minutesLeft =
        static_cast<int>(std::max<std::int64_t>(NodeSocket().timeUpMs / 1000 - nowSecond + 59, 0) / 60);
  report.minutesOnline = static_cast<int>((os::MonotonicMs() - NodeSocket().startedMs) / 60000);
  report.watchers = WatcherCount();
  report.spies = SpyCount();
  return report;
}

// The sysop's keys as a node command gives them: ahead of every key that
// waits, so that the door acts at its next key wait.
constexpr char kAltHKeys[] = {0, 35};
constexpr char kAltKKeys[] = {0, 37};
constexpr char kAltCKeys[] = {0, 46};

void StartWatching(Watcher& w, bool readOnly) {
  w.watching = true;
  w.readOnly = readOnly;
  // The node's state first: the watcher learns which door it watches.
  w.unsent.Append(EncodeWire(WireType::status, EncodeNodeReport(CurrentReport())));
  SendSnapshot(w);
  os::DoorLog(std::string("console: a watcher came") + (readOnly ? " (read-only)" : "") + ", " + os::UserText(w.uid) +
              " (" + std::to_string(WatcherCount()) + " watching)");
}

// A node command from the shell: logged with the user who gives it, then
// the door acts as on the sysop's key; the connection waits for the end.
void TakeNodeCommand(Watcher& w, std::string_view what, std::string_view keys) {
  w.awaitsEnd = true;
  os::DoorLog("console: " + os::UserText(w.uid) + " " + std::string(what) + " from the shell");
  sysop::QueueLocalKeysFirst(keys);
}

// The role of a connection's hello; false for none a watcher takes.
bool TakeRole(Watcher& w, char role, bool& keysCame) {
  switch (role) {
    case kRoleQuery:
      // One answer per connection: a peer that asks again and reads nothing
      // cannot make the door's memory grow.
      if (!w.answered) w.unsent.Append(EncodeWire(WireType::status, EncodeNodeReport(CurrentReport())));
      w.answered = true;
      return true;
    case kRoleWatch: StartWatching(w, false); return true;
    case kRoleSpy: StartWatching(w, true); return true;
    case kRoleChat:
      StartWatching(w, false);
      if (NodeSocket().report.doing != "chat") sysop::QueueLocalKeysFirst({kAltCKeys, sizeof kAltCKeys});
      keysCame = true;
      return true;
    case kRoleHangUp: TakeNodeCommand(w, "hangs up", {kAltHKeys, sizeof kAltHKeys}); break;
    case kRoleKick: TakeNodeCommand(w, "sends the caller back", {kAltKKeys, sizeof kAltKKeys}); break;
    default: return false;
  }
  keysCame = true;
  return true;
}

// A message from a connection: the role once, then keys from a watcher;
// those of one that only looks are taken and ignored.
bool TakeMessage(Watcher& w, const WireMessage& m, bool& keysCame) {
  const bool roleTaken = w.watching || w.awaitsEnd;
  if (m.type == WireType::hello && !roleTaken && m.payload.size() == 1) return TakeRole(w, m.payload[0], keysCame);
  if (m.type != WireType::keys || !w.watching || !ValidKeys(m.payload, kWatcherMaxPayload)) return false;
  if (w.readOnly) return true;
  sysop::QueueLocalKeys(m.payload);
  keysCame = true;
  return true;
}

// Reads once from a connection; false when it is to be closed (it ended,
// failed or sent what no watcher sends).
bool ReadWatcher(Watcher& w, bool& keysCame) {
  std::uint8_t bytes[kWatcherMaxPayload + kWireHeaderSize];
  const ssize_t got = recv(w.fd.get(), bytes, sizeof bytes, MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  if (got == 0) return false;
  std::vector<WireMessage> messages;
  if (!w.reader.Feed(bytes, static_cast<std::size_t>(got), messages)) return false;
  for (const WireMessage& m : messages)
    if (!TakeMessage(w, m, keysCame)) return false;
  return FlushWatcher(w);
}

// Refusals are logged at most once a minute, with the count of those in
// between, so that a peer that comes back again and again cannot fill the
// log.
void LogRefusal(uid_t uid) {
  NodeSocketState& s = NodeSocket();
  const std::int64_t now = os::MonotonicMs();
  if (s.refusalLoggedMs >= 0 && now - s.refusalLoggedMs < kRefusalLogEveryMs) {
    ++s.refusalsUnlogged;
    return;
  }
  std::string line = "console: refused a watcher of uid " + std::to_string(uid);
  if (s.refusalsUnlogged > 0) line += " (and " + std::to_string(s.refusalsUnlogged) + " refused since the last line)";
  os::DoorLog(line);
  s.refusalLoggedMs = now;
  s.refusalsUnlogged = 0;
}

// The line goes out before the end of the connection, and what the peer
// sent is taken, up to a bound, so that closing with it unread does not
// reset the connection before the peer has read the line; a peer that
// sends more is cut off all the same.
void Refuse(int fd, uid_t uid) {
  static const char kLine[] = "skorpad: this door's console is only for its own user, root and its console group\n";
  const ssize_t ignored = send(fd, kLine, sizeof kLine - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
  shutdown(fd, SHUT_WR);
  char unread[kRefusedDrainBytes];
  (void)recv(fd, unread, sizeof unread, MSG_DONTWAIT);
  LogRefusal(uid);
}

// The listener rests after a refusal: the idle wait watches a timer in its
// place until the pause is over. Without a timer it does not rest.
void PauseListener() {
  NodeSocketState& s = NodeSocket();
  if (!s.listenerPause) s.listenerPause.reset(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  itimerspec pause{};
  pause.it_value.tv_nsec = kRefusalPauseNs;
  s.listenerPaused = s.listenerPause && timerfd_settime(s.listenerPause.get(), 0, &pause, nullptr) == 0;
}

void EndListenerPause() {
  std::uint64_t expirations = 0;
  const ssize_t ignored = read(NodeSocket().listenerPause.get(), &expirations, sizeof expirations);
  (void)ignored;
  NodeSocket().listenerPaused = false;
}

// Takes the connections that wait, at most the cap in one pass and none
// after a refusal, so that peers that connect again and again cost the
// wait one refusal at a time and the caller's keys go first.
void AcceptWatchers() {
  for (std::size_t taken = 0; taken < kMaxConnections && NodeSocket().watchers.size() < kMaxConnections; ++taken) {
    os::UniqueFd fd(accept4(NodeSocket().listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return;
    if (!PeerMayWatch(fd.get(), NodeSocket().group)) {
      Refuse(fd.get(), PeerUid(fd.get()));
      return PauseListener();
    }
    Watcher w;
    w.fd = std::move(fd);
    w.uid = PeerUid(w.fd.get());
    NodeSocket().watchers.push_back(std::move(w));
  }
}

// The last watcher that typed gone from a door without a terminal of its
// own wakes the key wait wherever it was found gone (also in the middle of
// a draw), so that a chat nobody can type in any more ends at once.
std::vector<Watcher>::iterator DropWatcher(std::vector<Watcher>::iterator at) {
  const bool watching = at->watching, typing = watching && !at->readOnly;
  const auto next = NodeSocket().watchers.erase(at);
  if (watching) os::DoorLog("console: a watcher left (" + std::to_string(WatcherCount()) + " watching)");
  if (typing && !SomeoneMayType()) os::WakeIdleWait();
  return next;
}

// An update for a watcher in step; one whose output still waits reads
// nothing now and is sent the whole screen once it has read what waits.
void SendUpdate(Watcher& w, const std::string& message) {
  if (!w.unsent.Empty()) {
    w.needsSnapshot = true;
  } else if (w.needsSnapshot) {
    SendSnapshot(w);
  } else {
    w.unsent.Append(message);
  }
}

// Blocks until every watcher has taken its output, or the bound has passed.
void FlushWatchersBeforeEnd() {
  const std::int64_t deadline = os::MonotonicMs() + kEndFlushMs;
  for (Watcher& w : NodeSocket().watchers) {
    while (FlushWatcher(w) && !w.unsent.Empty() && os::MonotonicMs() < deadline) {
      pollfd p{w.fd.get(), POLLOUT, 0};
      poll(&p, 1, static_cast<int>(deadline - os::MonotonicMs()));
    }
  }
}

// The claim becomes the door's socket at the node's path.
void HoldClaim(const std::string& path, unsigned node, Claim& claim, std::optional<gid_t> group) {
  NodeSocketState& s = NodeSocket();
  s.listener = std::move(claim.listener);
  s.path = path;
  s.device = claim.st.st_dev;
  s.inode = claim.st.st_ino;
  s.node = node;
  s.group = group;
  s.published = pc::Screen();
  s.startedMs = s.lastActivityMs = os::MonotonicMs();
  s.report.since = static_cast<long long>(std::time(nullptr));
  std::memcpy(signalPath, path.c_str(), path.size() + 1);
  os::RegisterFatalCleanup(RemoveNodeSocketFile);
  sysop::RegisterWatcherHooks({PublishScreenToWatchers, EndNodeSocket});
}

// Claims the first of the nodes whose path is free, or whose socket was
// left by a door that ended; the node. Otherwise none, with why: the path
// last tried and why it stays someone else's, or why no socket can be made.
std::optional<unsigned> ClaimFirstFree(const std::string& directory, const std::vector<unsigned>& nodes,
                                       NoNodeReason& reason) {
  std::string path = directory + "/" + NodeSocketName(nodes.front());
  sockaddr_un address;
  if (!SocketAddressFor(path, address)) {
    reason = PathTooLong(path);
    return std::nullopt;
  }
  const std::optional<gid_t> group = ConsoleGroup(directory);
  Claim claim;
  if (!MakeClaim(directory, group, claim)) {
    reason = DirectoryRefusal(directory, errno);
    return std::nullopt;
  }
  std::optional<unsigned> claimed;
  LeftSocket held = LeftSocket::failed;
  for (const unsigned node : nodes) {
    path = directory + "/" + NodeSocketName(node);
    if (!SocketAddressFor(path, address)) {
      errno = ENAMETOOLONG;
      break;
    }
    if (ClaimPath(directory, path, claim, held)) {
      claimed = node;
      break;
    }
    if (held == LeftSocket::failed) break;
  }
  const int error = errno;
  unlink(claim.name.c_str());
  errno = error;
  if (claimed) HoldClaim(path, *claimed, claim, group);
  if (!claimed) reason = {pc::VisibleText(path) + " " + WhyNotTaken(held), {}};
  return claimed;
}

}  // namespace

std::optional<std::string> NodeSocketDirectory(const std::string& runDirectory) {
  const char* setting = std::getenv("DOOR_CONSOLE");
  if (setting != nullptr) return *setting == '\0' ? std::nullopt : std::optional<std::string>(setting);
  struct stat st {};
  return stat(runDirectory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? runDirectory : std::string(".");
}

std::string NodeSocketName(unsigned node) { return "skorpad-node" + std::to_string(node) + ".sock"; }

bool SocketAddressFor(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void OpenNodeSocket(unsigned node) {
  const std::optional<std::string> directory = NodeSocketDirectory();
  if (!directory || NodeSocketOpen()) return;
  NoNodeReason reason;
  if (!ClaimFirstFree(*directory, {node}, reason)) os::DoorLog("console: no socket, " + reason.why);
}

std::optional<NodeChoice> NodeChoiceSetting() {
  const char* value = std::getenv(kNodeChoiceVariable);
  if (value == nullptr || *value == '\0') return NodeChoice::dropFile;
  if (strcasecmp(value, kNodeChoiceAllowed) == 0) return NodeChoice::automatic;
  return std::nullopt;
}

NoNodeReason DirectoryRefusal(const std::string& directory, int error) {
  return {"no socket can be made in the console directory " + pc::VisibleText(directory) + ": " + std::strerror(error),
          DirectoryRemedy(directory, error)};
}

NoNodeReason PathTooLong(const std::string& path) {
  return {pc::VisibleText(path) + " is too long a path for a socket", "set DOOR_CONSOLE to a shorter directory"};
}

std::optional<unsigned> OpenFreeNodeSocket(unsigned preferred, NoNodeReason& reason) {
  const std::optional<std::string> directory = NodeSocketDirectory();
  if (!directory) {
    reason = {kNoConsoleDirectory, {}};
    return std::nullopt;
  }
  if (NodeSocketOpen()) return NodeSocket().node;
  if (preferred < 1 || preferred > kMostNodes) preferred = 1;
  std::vector<unsigned> nodes{preferred};
  for (unsigned node = 1; node <= kMostNodes; ++node)
    if (node != preferred) nodes.push_back(node);
  return ClaimFirstFree(*directory, nodes, reason);
}

LeftSocket RemoveLeftNodeSocket(const std::string& directory, const std::string& path) {
  sockaddr_un address;
  if (!SocketAddressFor(path, address)) return LeftSocket::failed;
  const os::UniqueFd lock = LockDirectory(directory);
  return RemoveIfLeft(path, address, lock.valid());
}

bool NodeSocketOpen() { return NodeSocket().listener.valid(); }

void SetNodeCaller(std::string_view name) { NodeSocket().report.caller = name; }
void SetNodeLine(std::string_view kind, std::string_view address) {
  NodeSocket().report.line = kind;
  NodeSocket().report.address = address;
}
void SetNodeTimeUpAt(std::int64_t monotonicMs) { NodeSocket().timeUpMs = monotonicMs; }
void NoteNodeActivity(std::int64_t monotonicMs) { NodeSocket().lastActivityMs = monotonicMs; }

std::string SetNodeDoing(std::string_view doing) {
  return std::exchange(NodeSocket().report.doing, std::string(doing));
}

bool ConsoleSeen() { return !sysop::Headless() || WatcherCount() > 0; }

bool SomeoneMayType() { return !sysop::Headless() || WatcherCount() > SpyCount(); }

void AddNodeSocketDescriptors(std::vector<pollfd>& watched, bool readKeys) {
  if (!NodeSocketOpen()) return;
  const bool roomForKeys = sysop::Sysop().keys.decodedKeys.size() < kMaxQueuedKeys;
  for (const Watcher& w : NodeSocket().watchers) {
    const short events = static_cast<short>((readKeys && roomForKeys ? POLLIN : 0) | (w.unsent.Empty() ? 0 : POLLOUT));
    if (events != 0) watched.push_back({w.fd.get(), events, 0});
  }
  // After the watchers, so that a descriptor closed in this pass and taken
  // again by a new connection is not served twice. At the cap of connections
  // the rest wait in the listener's queue, which costs no wake-up.
  const NodeSocketState& s = NodeSocket();
  if (readKeys && s.watchers.size() < kMaxConnections)
    watched.push_back({s.listenerPaused ? s.listenerPause.get() : s.listener.get(), POLLIN, 0});
}

bool IsNodeSocketDescriptor(int fd) {
  if (!NodeSocketOpen()) return false;
  if (fd == NodeSocket().listener.get() || (NodeSocket().listenerPause && fd == NodeSocket().listenerPause.get()))
    return true;
  return std::any_of(NodeSocket().watchers.begin(), NodeSocket().watchers.end(),
                     [fd](const Watcher& w) { return w.fd.get() == fd; });
}

bool ServeNodeSocketDescriptor(const pollfd& ready) {
  if (ready.fd == NodeSocket().listener.get()) {
    AcceptWatchers();
    return false;
  }
  if (NodeSocket().listenerPause && ready.fd == NodeSocket().listenerPause.get()) {
    EndListenerPause();
    return false;
  }
  auto& watchers = NodeSocket().watchers;
  const auto at =
      std::find_if(watchers.begin(), watchers.end(), [&](const Watcher& w) { return w.fd.get() == ready.fd; });
  if (at == watchers.end()) return false;
  bool keysCame = false;
  bool keep = (ready.revents & (POLLERR | POLLNVAL)) == 0;
  if (keep && (ready.revents & (POLLIN | POLLHUP)) != 0) keep = ReadWatcher(*at, keysCame);
  if (keep && (ready.revents & POLLOUT) != 0) {
    keep = FlushWatcher(*at);
    if (keep && at->unsent.Empty() && at->needsSnapshot) {
      SendSnapshot(*at);
      keep = FlushWatcher(*at);
    }
  }
  if (!keep) DropWatcher(at);
  return keysCame;
}

void PublishScreenToWatchers() {
  NodeSocketState& s = NodeSocket();
  if (s.watchers.empty()) return;
  const pc::TextScreen& now = pc::Screen();
  const std::string update = EncodeScreen(now, &s.published);
  const bool cursorMoved = now.cursorColumn != s.published.cursorColumn || now.cursorRow != s.published.cursorRow ||
                           now.cursorVisible != s.published.cursorVisible;
  if (update.size() <= 3 && !cursorMoved) return;
  s.published = now;
  const std::string message = EncodeWire(WireType::screen, update);
  for (auto w = s.watchers.begin(); w != s.watchers.end();) {
    if (w->watching) SendUpdate(*w, message);
    w = !w->watching || FlushWatcher(*w) ? std::next(w) : DropWatcher(w);
  }
}

void EndNodeSocket(const std::string& line) {
  if (!NodeSocketOpen()) return;
  PublishScreenToWatchers();
  for (Watcher& w : NodeSocket().watchers) {
    if (!w.watching && !w.awaitsEnd) continue;
    if (w.needsSnapshot) SendSnapshot(w);
    w.unsent.Append(EncodeWire(WireType::end, line));
  }
  FlushWatchersBeforeEnd();
  CloseNodeSocket();
}

void CloseNodeSocket() {
  RemoveOwnSocketFile();
  NodeSocket() = NodeSocketState{};
}

void RemoveNodeSocketFile() {
  if (signalPath[0] != '\0') unlink(signalPath);
}

}  // namespace host::watch
