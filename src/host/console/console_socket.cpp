#include "host/console/console_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "host/console/console_state.h"
#include "host/console/keyboard.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/fatal_end.h"
#include "pc/console_wire.h"

namespace host {

namespace {

ConsoleSocketState& Sock() { return Console().socket; }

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
// Connections served at once, watchers and queries together; more wait in
// the listener's queue until one ends.
constexpr std::size_t kMaxConnections = 16;

// A socket of the door's own user: the only kind of path it may replace or
// remove. The path itself is looked at, a symbolic link is not followed.
bool OwnSocket(const struct stat& st) { return S_ISSOCK(st.st_mode) && st.st_uid == geteuid(); }

enum class PathState { free, ours, answering, foreign, unusable };

// Whether a door answers on the socket at the path.
bool Answers(const sockaddr_un& address) {
  // Non-blocking: a door whose queue of connections is full (stopped, or
  // busy) answers EAGAIN at once instead of holding this one up.
  const UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return false;
  if (connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  return errno != ECONNREFUSED && errno != ENOENT;
}

PathState StateOfPath(const std::string& path, const sockaddr_un& address) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? PathState::free : PathState::unusable;
  if (!OwnSocket(st)) return PathState::foreign;
  return Answers(address) ? PathState::answering : PathState::ours;
}

void LogNoSocket(const std::string& path, const std::string& why) {
  DoorLog("console: no socket, " + path + " " + why);
}

// Bound with mode 0600: nobody but the user (and root) can connect.
UniqueFd BindListener(const sockaddr_un& address) {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fd;
  const mode_t previous = umask(0177);
  const bool bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(previous);
  if (!bound || listen(fd.get(), kListenBacklog) != 0) fd.reset();
  return fd;
}

// Removes the socket file only while it is still the one this door made.
void RemoveOwnSocketFile() {
  ConsoleSocketState& s = Sock();
  struct stat st {};
  if (!s.path.empty() && lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.device && st.st_ino == s.inode)
    unlink(s.path.c_str());
  signalPath[0] = '\0';
}

int WatcherCount() {
  return static_cast<int>(std::count_if(Sock().watchers.begin(), Sock().watchers.end(),
                                        [](const ConsoleWatcher& w) { return w.watching; }));
}

// Writes what waits, as far as the watcher takes it now; false when the
// connection failed or has waited too long.
bool FlushWatcher(ConsoleWatcher& w) {
  const auto writeSome = [&w](const std::uint8_t* data, std::size_t size) {
    return send(w.fd.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  if (w.unsent.Flush(writeSome) == FlushResult::failed) return false;
  if (w.unsent.Empty()) {
    w.waitingSince = -1;
    return true;
  }
  if (w.waitingSince < 0) w.waitingSince = MonotonicMs();
  return MonotonicMs() - w.waitingSince < kWatcherStallMs;
}

void SendSnapshot(ConsoleWatcher& w) {
  w.unsent.Append(EncodeWire(WireType::screen, EncodeScreen(Sock().published, nullptr)));
  w.needsSnapshot = false;
}

NodeReport CurrentReport() {
  NodeReport report = Sock().report;
  report.pid = getpid();
  const std::int64_t nowSecond = MonotonicMs() / 1000;
  report.minutesIdle = static_cast<int>((MonotonicMs() - Sock().lastActivityMs) / 60000);
  // Whole minutes, as the bar shows them: a minute begun counts.
  if (Sock().timeUpMs >= 0)
    report.minutesLeft = static_cast<int>(std::max<std::int64_t>(Sock().timeUpMs / 1000 - nowSecond + 59, 0) / 60);
  report.watchers = WatcherCount();
  return report;
}

// A message from a connection: the role once, then keys from a watcher.
bool TakeMessage(ConsoleWatcher& w, const WireMessage& m, bool& keysCame) {
  if (m.type == WireType::hello && !w.watching && m.payload.size() == 1) {
    if (m.payload[0] == kRoleQuery) {
      // One answer per connection: a peer that asks again and reads nothing
      // cannot make the door's memory grow.
      if (!w.answered) w.unsent.Append(EncodeWire(WireType::status, EncodeNodeReport(CurrentReport())));
      w.answered = true;
      return true;
    }
    if (m.payload[0] != kRoleWatch) return false;
    w.watching = true;
    SendSnapshot(w);
    DoorLog("console: a watcher came (" + std::to_string(WatcherCount()) + " watching)");
    return true;
  }
  if (m.type != WireType::keys || !w.watching || !ValidKeys(m.payload, kWatcherMaxPayload)) return false;
  QueueLocalKeys(m.payload);
  keysCame = true;
  return true;
}

// Reads once from a connection; false when it is to be closed (it ended,
// failed or sent what no watcher sends).
bool ReadWatcher(ConsoleWatcher& w, bool& keysCame) {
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

// The line goes out before the end of the connection, and what the peer
// sent is taken, so that closing with it unread does not reset the
// connection before the peer has read the line.
void Refuse(int fd, uid_t uid) {
  static const char kLine[] = "skorpad: this door's console is only for its own user and root\n";
  const ssize_t ignored = send(fd, kLine, sizeof kLine - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
  shutdown(fd, SHUT_WR);
  char unread[256];
  while (recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0) {}
  DoorLog("console: refused a watcher of uid " + std::to_string(uid));
}

uid_t PeerUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return static_cast<uid_t>(-1);
  return peer.uid;
}

void AcceptWatchers() {
  while (Sock().watchers.size() < kMaxConnections) {
    UniqueFd fd(accept4(Sock().listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return;
    if (!PeerUserAllowed(fd.get())) {
      Refuse(fd.get(), PeerUser(fd.get()));
      continue;
    }
    ConsoleWatcher w;
    w.fd = std::move(fd);
    Sock().watchers.push_back(std::move(w));
  }
}

std::vector<ConsoleWatcher>::iterator DropWatcher(std::vector<ConsoleWatcher>::iterator at) {
  const bool watching = at->watching;
  const auto next = Sock().watchers.erase(at);
  if (watching) DoorLog("console: a watcher left (" + std::to_string(WatcherCount()) + " watching)");
  return next;
}

// An update for a watcher in step; one whose output still waits reads
// nothing now and is sent the whole screen once it has read what waits.
void SendUpdate(ConsoleWatcher& w, const std::string& message) {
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
  const std::int64_t deadline = MonotonicMs() + kEndFlushMs;
  for (ConsoleWatcher& w : Sock().watchers) {
    while (FlushWatcher(w) && !w.unsent.Empty() && MonotonicMs() < deadline) {
      pollfd p{w.fd.get(), POLLOUT, 0};
      poll(&p, 1, static_cast<int>(deadline - MonotonicMs()));
    }
  }
}

}  // namespace

std::optional<std::string> ConsoleDirectory() {
  const char* setting = std::getenv("DOOR_CONSOLE");
  if (setting == nullptr) return std::string(".");
  if (*setting == '\0') return std::nullopt;
  return std::string(setting);
}

std::string ConsoleSocketName(unsigned node) { return "skorpad-node" + std::to_string(node) + ".sock"; }

bool SocketAddressFor(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerUserAllowed(int fd) {
  const uid_t uid = PeerUser(fd);
  return uid == 0 || uid == geteuid();
}

void OpenConsoleSocket(unsigned node) {
  const std::optional<std::string> directory = ConsoleDirectory();
  if (!directory || ConsoleSocketOpen()) return;
  const std::string path = *directory + "/" + ConsoleSocketName(node);
  sockaddr_un address;
  if (!SocketAddressFor(path, address)) return LogNoSocket(path, "is too long a path for a socket");
  switch (StateOfPath(path, address)) {
    case PathState::foreign: return LogNoSocket(path, "is not a socket of this user: left alone");
    case PathState::answering: return LogNoSocket(path, "answers: another door runs on this node");
    case PathState::unusable: return LogNoSocket(path, std::string("cannot be looked at: ") + std::strerror(errno));
    case PathState::ours: unlink(path.c_str()); break;  // left by a door that died
    case PathState::free: break;
  }
  UniqueFd listener = BindListener(address);
  struct stat st {};
  if (!listener || lstat(path.c_str(), &st) != 0)
    return LogNoSocket(path, std::string("cannot be made: ") + std::strerror(errno));
  ConsoleSocketState& s = Sock();
  s.listener = std::move(listener);
  s.path = path;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.node = node;
  s.published = Screen();
  s.lastActivityMs = MonotonicMs();
  std::memcpy(signalPath, path.c_str(), path.size() + 1);
  RegisterFatalCleanup(RemoveConsoleSocketFile);
}

bool ConsoleSocketOpen() { return Sock().listener.valid(); }

void SetNodeCaller(std::string_view name) { Sock().report.caller = name; }
void SetNodeTimeUpAt(std::int64_t monotonicMs) { Sock().timeUpMs = monotonicMs; }
void NoteNodeActivity(std::int64_t monotonicMs) { Sock().lastActivityMs = monotonicMs; }

std::string SetNodeDoing(std::string_view doing) { return std::exchange(Sock().report.doing, std::string(doing)); }

bool ConsoleSeen() { return !Headless() || WatcherCount() > 0; }

void AddConsoleDescriptors(std::vector<pollfd>& watched, bool readKeys) {
  if (!ConsoleSocketOpen()) return;
  const bool roomForKeys = Keys().decodedKeys.size() < kMaxQueuedKeys;
  for (const ConsoleWatcher& w : Sock().watchers) {
    const short events = static_cast<short>((readKeys && roomForKeys ? POLLIN : 0) | (w.unsent.Empty() ? 0 : POLLOUT));
    if (events != 0) watched.push_back({w.fd.get(), events, 0});
  }
  // After the watchers, so that a descriptor closed in this pass and taken
  // again by a new connection is not served twice. At the cap of connections
  // the rest wait in the listener's queue, which costs no wake-up.
  if (readKeys && Sock().watchers.size() < kMaxConnections) watched.push_back({Sock().listener.get(), POLLIN, 0});
}

bool IsConsoleDescriptor(int fd) {
  if (!ConsoleSocketOpen()) return false;
  if (fd == Sock().listener.get()) return true;
  return std::any_of(Sock().watchers.begin(), Sock().watchers.end(),
                     [fd](const ConsoleWatcher& w) { return w.fd.get() == fd; });
}

bool ServeConsoleDescriptor(const pollfd& ready) {
  if (ready.fd == Sock().listener.get()) {
    AcceptWatchers();
    return false;
  }
  auto& watchers = Sock().watchers;
  const auto at =
      std::find_if(watchers.begin(), watchers.end(), [&](const ConsoleWatcher& w) { return w.fd.get() == ready.fd; });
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
  ConsoleSocketState& s = Sock();
  if (s.watchers.empty()) return;
  const TextScreen& now = Screen();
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

void EndConsoleSocket(const std::string& line) {
  if (!ConsoleSocketOpen()) return;
  PublishScreenToWatchers();
  for (ConsoleWatcher& w : Sock().watchers) {
    if (!w.watching) continue;
    if (w.needsSnapshot) SendSnapshot(w);
    w.unsent.Append(EncodeWire(WireType::end, line));
  }
  FlushWatchersBeforeEnd();
  CloseConsoleSocket();
}

void CloseConsoleSocket() {
  RemoveOwnSocketFile();
  Sock() = ConsoleSocketState{};
}

void RemoveConsoleSocketFile() {
  if (signalPath[0] != '\0') unlink(signalPath);
}

}  // namespace host
