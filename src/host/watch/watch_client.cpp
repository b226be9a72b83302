#include "host/watch/watch_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/os/clock.h"
#include "host/os/exit.h"
#include "host/os/exit_codes.h"
#include "host/os/output_queue.h"
#include "host/os/unique_fd.h"
#include "host/os/wakeup.h"
#include "host/sysop/sysop_state.h"
#include "host/sysop/sysop_terminal.h"
#include "host/watch/console_access.h"
#include "host/watch/node_socket.h"
#include "host/watch/watch_wire.h"
#include "pc/key_decoder.h"
#include "pc/screen.h"
#include "pc/visible_text.h"

namespace host::watch {

namespace {

// The exit codes: done, a failure (no door answers, it refused or went away),
// a command line to correct, the door let the watch go (it read too slowly).
constexpr int kDone = os::CodeOf(os::ExitCode::ended);
constexpr int kFailed = os::CodeOf(os::ExitCode::watchFailed);
constexpr int kCannotRun = os::CodeOf(os::ExitCode::watchCannotRun);
constexpr int kDropped = os::CodeOf(os::ExitCode::watchDropped);

constexpr char kWatchCommand[] = "--watch";
constexpr char kNodesCommand[] = "--nodes";
constexpr std::uint8_t kLeaveKey = 0x1D;  // Ctrl-]
// How long one conversation with a door may take as a whole: a watcher's
// hello and the first screen (or the refusal), a query and its answer.
constexpr std::int64_t kReplyWaitMs = 2000;
// After the door closed a watch without an end: how long the question
// whether it still runs may take.
constexpr std::int64_t kDroppedQuestionMs = 1000;
// Keys the door has not taken yet wait here up to this many bytes; what
// comes on top is dropped, so that the watcher never waits for the door.
constexpr std::size_t kMaxUnsentKeyBytes = 4096;
// Terminal bytes read at once: they never make more keys than a watcher may
// send in one message.
constexpr std::size_t kKeyChunk = 128;
static_assert(kKeyChunk <= kWatcherMaxPayload);
// The most of a refusal's text shown.
constexpr std::size_t kRefusalMax = 512;

struct NodeSocket {
  unsigned node = 0;
  std::string path;
};

std::optional<unsigned> NodeNumber(std::string_view text) {
  unsigned node = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), node);
  if (error != std::errc() || end != text.data() + text.size() || node == 0 || node > 255) return std::nullopt;
  return node;
}

// The node of a file name "skorpad-node<N>.sock".
std::optional<unsigned> NodeOfName(std::string_view name) {
  const std::string prefix = "skorpad-node", suffix = ".sock";
  if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
    return std::nullopt;
  return NodeNumber(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

std::vector<NodeSocket> NodeSockets(const std::string& directory) {
  std::vector<NodeSocket> sockets;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return sockets;
  while (const dirent* entry = readdir(dir))
    if (const auto node = NodeOfName(entry->d_name)) sockets.push_back({*node, directory + "/" + entry->d_name});
  closedir(dir);
  std::sort(sockets.begin(), sockets.end(), [](const NodeSocket& a, const NodeSocket& b) { return a.node < b.node; });
  return sockets;
}

enum class Reach { answered, gone, unreachable };

struct Connection {
  os::UniqueFd fd;
  Reach reach = Reach::unreachable;
  std::string problem;  // why it is unreachable
};

// The directory of a socket's path, which is always the directory, "/" and
// the name.
std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Connects to a door and checks, before anything is sent, that it may be
// trusted with the sysop's keys.
Connection ConnectTo(const std::string& path) {
  Connection c;
  struct stat st {};
  sockaddr_un address{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || !SocketAddressFor(path, address)) {
    c.problem = "no console socket at " + pc::VisibleText(path);
    return c;
  }
  // Never blocking: a door that takes no connection now (stopped, or its
  // queue full) or reads nothing holds no one up.
  c.fd.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (c.fd && connect(c.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::optional<std::string> distrust = DistrustOf(c.fd.get(), DirectoryOf(path), path);
    c.reach = distrust ? Reach::unreachable : Reach::answered;
    if (distrust) c.problem = "not trusted: " + *distrust;
  } else {
    const int error = errno;
    c.reach = error == ECONNREFUSED ? Reach::gone : Reach::unreachable;
    c.problem = pc::VisibleText(path) + ": " +
                (error == EAGAIN ? "its door takes no connection now (stopped, or busy)" : std::strerror(error));
  }
  if (c.reach != Reach::answered) c.fd.reset();
  return c;
}

// What became of a socket whose door is gone, as the listing says it.
std::string LeftSocketText(LeftSocket state) {
  switch (state) {
    case LeftSocket::removed: return "now removed";
    case LeftSocket::foreign: return "another user's: left in place";
    case LeftSocket::answering: return "a door answers on it again: left in place";
    case LeftSocket::locked: return "its directory stays locked: left in place";
    case LeftSocket::failed: break;
  }
  return std::string("left in place: ") + std::strerror(errno);
}

// Waits until the descriptor is ready for the events; false once the
// deadline (monotonic) has passed.
bool WaitBefore(int fd, short events, std::int64_t deadline) {
  for (std::int64_t left; (left = deadline - os::MonotonicMs()) > 0;) {
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && (errno != EINTR || os::StopSignalled())) return false;
  }
  return false;
}

bool SendBefore(int fd, std::string_view bytes, std::int64_t deadline) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const bool again = n < 0 && (errno == EINTR || (errno == EAGAIN && WaitBefore(fd, POLLOUT, deadline)));
    if (!again) return false;
  }
  return true;
}

// What the door sends next, before the deadline; empty when nothing came
// or the connection ended.
std::string ReplyBefore(int fd, std::int64_t deadline) {
  char bytes[4096];
  while (WaitBefore(fd, POLLIN, deadline)) {
    const ssize_t n = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n > 0) return std::string(bytes, static_cast<std::size_t>(n));
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
  }
  return std::string();
}

// A door that refuses writes a line of text instead of messages.
bool IsTextLine(const std::string& reply) { return !reply.empty() && static_cast<std::uint8_t>(reply[0]) >= ' '; }

// The refusal's whole text, as far as it comes before the deadline.
std::string RefusalText(int fd, std::string text, std::int64_t deadline) {
  while (text.size() < kRefusalMax && text.find('\n') == std::string::npos) {
    const std::string more = ReplyBefore(fd, deadline);
    if (more.empty()) break;
    text += more;
  }
  text = text.substr(0, std::min(text.find('\n'), kRefusalMax));
  return text;
}

// The node's state, asked and answered before the deadline.
std::optional<NodeReport> QueryNode(int fd, std::int64_t deadline) {
  if (!SendBefore(fd, EncodeWire(WireType::hello, std::string(1, kRoleQuery)), deadline)) return std::nullopt;
  WireReader reader;
  std::vector<WireMessage> messages;
  for (std::string bytes; messages.empty();) {
    bytes = ReplyBefore(fd, deadline);
    if (bytes.empty() || !reader.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), messages))
      return std::nullopt;
  }
  NodeReport report;
  if (messages[0].type != WireType::status || !DecodeNodeReport(messages[0].payload, report)) return std::nullopt;
  return report;
}

void PrintNodeHeader() {
  std::printf("%-5s %-8s %-24s %5s %5s  %-16s %s\n", "node", "pid", "caller", "left", "idle", "doing", "watchers");
}

// One node's line; whether its door answers.
bool PrintNode(const std::string& directory, const NodeSocket& socket) {
  const std::int64_t deadline = os::MonotonicMs() + kReplyWaitMs;
  Connection c = ConnectTo(socket.path);
  if (c.reach == Reach::gone) {
    const std::string what = LeftSocketText(RemoveLeftNodeSocket(directory, socket.path));
    std::printf("%-5u gone: its door has ended without removing %s, %s\n", socket.node,
                pc::VisibleText(socket.path).c_str(), what.c_str());
    return false;
  }
  const std::optional<NodeReport> report = c.reach == Reach::answered ? QueryNode(c.fd.get(), deadline) : std::nullopt;
  if (!report) {
    std::printf("%-5u %s\n", socket.node, c.problem.empty() ? "the door does not answer" : c.problem.c_str());
    return false;
  }
  std::printf("%-5u %-8ld %-24s %5d %5d  %-16s %d\n", socket.node, report->pid, pc::VisibleUtf8(report->caller).c_str(),
              report->minutesLeft, report->minutesIdle, pc::VisibleUtf8(report->doing).c_str(), report->watchers);
  return true;
}

// Lists the doors of the directory; the nodes whose door answers.
std::vector<unsigned> ListNodes(const std::string& directory) {
  std::vector<unsigned> answering;
  const std::vector<NodeSocket> sockets = NodeSockets(directory);
  if (sockets.empty()) {
    std::printf("no door offers its console in %s\n", pc::VisibleText(directory).c_str());
    return answering;
  }
  PrintNodeHeader();
  for (const NodeSocket& socket : sockets)
    if (PrintNode(directory, socket)) answering.push_back(socket.node);
  std::fflush(stdout);
  return answering;
}

// One watch of a door's console on this terminal.
class Watch {
 public:
  Watch(unsigned node, std::string path, os::UniqueFd fd) : node_(node), path_(std::move(path)), fd_(std::move(fd)) {}
  // Runs until the sysop leaves, the door ends or a signal ends the watch;
  // the exit code.
  int Run(const std::string& firstBytes);

 private:
  // False when the connection ended or the door sent what no door sends.
  bool TakeDoorBytes(const std::uint8_t* bytes, std::size_t size);
  bool ReadDoor();
  // False when the sysop left with Ctrl-] or the terminal went away.
  bool ReadTerminal();
  void EndKeySequenceWhenOver();
  // Keys wait for the door in a bounded queue; those that find it full are
  // dropped.
  void SendKeys(const std::string& keys);
  // False when the connection failed.
  bool FlushKeys();
  int Timeout() const;
  // The connection ended without an end line: whether the door still runs,
  // having let this watch go.
  bool DoorRunsOn() const;
  std::string NodeName() const { return "node " + std::to_string(node_); }
  int Finish(int code, const std::string& line);
  // A signal ends the watch as Ctrl-] does, then ends the program itself.
  [[noreturn]] void EndBySignal(int signal);

  unsigned node_;
  std::string path_;
  os::UniqueFd fd_;
  WireReader reader_;
  pc::KeyDecoder decoder_;
  os::OutputQueue unsentKeys_;
  std::int64_t lastKeyByte_ = 0;
  long doorPid_ = 0;
  bool malformed_ = false;
  std::optional<std::string> endLine_;
  bool left_ = false;
};

bool Watch::TakeDoorBytes(const std::uint8_t* bytes, std::size_t size) {
  std::vector<WireMessage> messages;
  malformed_ = !reader_.Feed(bytes, size, messages);
  for (const WireMessage& m : messages) {
    NodeReport report;
    if (m.type == WireType::screen && !ApplyScreen(m.payload, pc::Screen())) malformed_ = true;
    if (m.type == WireType::status && DecodeNodeReport(m.payload, report)) doorPid_ = report.pid;
    if (m.type == WireType::end) endLine_ = m.payload;
  }
  return !malformed_;
}

bool Watch::ReadDoor() {
  std::uint8_t bytes[8192];
  const ssize_t n = recv(fd_.get(), bytes, sizeof bytes, MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  return n > 0 && TakeDoorBytes(bytes, static_cast<std::size_t>(n));
}

void Watch::SendKeys(const std::string& keys) {
  if (keys.empty()) return;
  const std::string message = EncodeWire(WireType::keys, keys);
  if (unsentKeys_.Size() + message.size() <= kMaxUnsentKeyBytes) unsentKeys_.Append(message);
  FlushKeys();
}

bool Watch::FlushKeys() {
  const auto sendSome = [this](const std::uint8_t* data, std::size_t size) {
    return send(fd_.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  return unsentKeys_.Flush(sendSome) != os::FlushResult::failed;
}

bool Watch::ReadTerminal() {
  std::uint8_t bytes[kKeyChunk];
  const ssize_t n = read(sysop::kTerminalInputFd, bytes, sizeof bytes);
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  if (n == 0) return false;
  std::string keys;
  for (ssize_t i = 0; i < n; ++i) {
    if (bytes[i] == kLeaveKey) {
      SendKeys(keys);
      left_ = true;
      return false;
    }
    pc::DecodeKeyByte(decoder_, bytes[i], keys);
  }
  lastKeyByte_ = os::MonotonicMs();
  SendKeys(keys);
  return true;
}

void Watch::EndKeySequenceWhenOver() {
  if (!pc::KeyDecoderPending(decoder_) || Timeout() > 0) return;
  std::string keys;
  pc::DecodeKeyTimeout(decoder_, keys);
  SendKeys(keys);
}

// Until the wait that tells ESC from an Alt key is over; -1: no end.
int Watch::Timeout() const {
  if (!pc::KeyDecoderPending(decoder_)) return -1;
  const std::int64_t left = lastKeyByte_ + pc::kKeySequenceWaitMs - os::MonotonicMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool Watch::DoorRunsOn() const {
  if (doorPid_ == 0) return false;
  const std::int64_t deadline = os::MonotonicMs() + kDroppedQuestionMs;
  const Connection c = ConnectTo(path_);
  const std::optional<NodeReport> report = c.reach == Reach::answered ? QueryNode(c.fd.get(), deadline) : std::nullopt;
  return report && report->pid == doorPid_;
}

int Watch::Finish(int code, const std::string& line) {
  sysop::RenderScreen();
  sysop::EndSysopTerminal(line + "\r\n");
  return code;
}

void Watch::EndBySignal(int signal) {
  Finish(kDone, "stopped watching " + NodeName() + " on " + os::SignalName(signal) + "; its door runs on");
  os::RaiseWithDefaultAction(signal);
}

int Watch::Run(const std::string& firstBytes) {
  const std::string noDoor = "skorpad: " + NodeName() + "'s door sent what no door sends";
  if (!TakeDoorBytes(reinterpret_cast<const std::uint8_t*>(firstBytes.data()), firstBytes.size()))
    return Finish(kFailed, noDoor);
  sysop::SetTerminalTitle("skorpad: " + NodeName() + ", Ctrl-] leaves");
  bool doorOpen = true;
  while (doorOpen && !endLine_) {
    if (os::StopSignalled()) EndBySignal(os::StopSignal());
    sysop::RenderScreen();
    pollfd fds[3] = {{sysop::kTerminalInputFd, POLLIN, 0},
                     {fd_.get(), static_cast<short>(POLLIN | (unsentKeys_.Empty() ? 0 : POLLOUT)), 0},
                     {os::WakeupDescriptor(), POLLIN, 0}};
    if (poll(fds, os::WakeupDescriptor() >= 0 ? 3 : 2, Timeout()) < 0 && errno != EINTR) break;
    if (fds[2].revents != 0) os::DrainWakeup();
    if (fds[0].revents != 0 && !ReadTerminal())
      return Finish(left_ ? kDone : kFailed, left_ ? "left " + NodeName() + "; its door runs on" : "");
    EndKeySequenceWhenOver();
    if ((fds[1].revents & POLLOUT) != 0) doorOpen = FlushKeys();
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) doorOpen = doorOpen && ReadDoor();
  }
  if (endLine_) return Finish(kDone, pc::VisibleUtf8(*endLine_));
  if (malformed_) return Finish(kFailed, noDoor);
  if (DoorRunsOn())
    return Finish(kDropped, "skorpad: " + NodeName() +
                                "'s door let this watch go, as it had read nothing for too long; its door runs on");
  return Finish(kFailed, "skorpad: " + NodeName() + "'s door went away without an end (killed?)");
}

int WatchNode(const std::string& directory, unsigned node) {
  const std::string path = directory + "/" + NodeSocketName(node);
  const std::int64_t deadline = os::MonotonicMs() + kReplyWaitMs;
  Connection c = ConnectTo(path);
  if (c.reach != Reach::answered) {
    std::fprintf(stderr, "skorpad: node %u: %s\n", node,
                 c.reach == Reach::gone ? "no door answers (it has ended)" : c.problem.c_str());
    return kFailed;
  }
  // A door that refuses may have closed before the hello went out: its
  // line is read all the same.
  const bool helloSent = SendBefore(c.fd.get(), EncodeWire(WireType::hello, std::string(1, kRoleWatch)), deadline);
  const std::string first = ReplyBefore(c.fd.get(), deadline);
  // A signal before the terminal is taken over ends the program as it is.
  if (os::StopSignalled()) os::RaiseWithDefaultAction(os::StopSignal());
  if (IsTextLine(first)) {
    std::fprintf(stderr, "%s\n", pc::VisibleUtf8(RefusalText(c.fd.get(), first, deadline)).c_str());
    return kFailed;
  }
  if (!helloSent || first.empty()) {
    std::fprintf(stderr, "skorpad: node %u's door does not answer\n", node);
    return kFailed;
  }
  if (!sysop::StartWatcherTerminal()) return kCannotRun;
  return Watch(node, path, std::move(c.fd)).Run(first);
}

int WatchCommand(const std::string& directory, const std::vector<std::string>& args) {
  if (!isatty(sysop::kTerminalInputFd) || !isatty(sysop::kTerminalOutputFd)) {
    std::fprintf(stderr, "skorpad: --watch shows a door's console on a terminal: run it on one\n");
    return kCannotRun;
  }
  // Every signal that would end the program ends the watch in its loop,
  // with the terminal put back.
  os::NoteStopSignals();
  if (args.size() > 2) {
    std::fprintf(stderr, "skorpad: --watch takes one node number at most\n");
    return kCannotRun;
  }
  if (args.size() == 2) {
    const std::optional<unsigned> node = NodeNumber(args[1]);
    if (!node) {
      std::fprintf(stderr, "skorpad: --watch %s: no node number (1 to 255)\n", pc::VisibleText(args[1]).c_str());
      return kCannotRun;
    }
    return WatchNode(directory, *node);
  }
  const std::vector<unsigned> answering = ListNodes(directory);
  if (answering.size() == 1) return WatchNode(directory, answering[0]);
  std::fprintf(stderr, "skorpad: %s: skorpad --watch N\n",
               answering.empty() ? "no door runs to watch" : "several doors run; name the node to watch");
  return kCannotRun;
}

}  // namespace

bool IsWatchCommand(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == kWatchCommand || args[0] == kNodesCommand);
}

int RunWatchClient(const std::vector<std::string>& args) {
  const std::optional<std::string> directory = NodeSocketDirectory();
  if (!directory) {
    std::fprintf(stderr, "skorpad: DOOR_CONSOLE is empty: the doors offer no console\n");
    return kCannotRun;
  }
  if (DIR* dir = opendir(directory->c_str())) {
    closedir(dir);
  } else {
    std::fprintf(stderr, "skorpad: the console directory %s cannot be read: %s\n", pc::VisibleText(*directory).c_str(),
                 std::strerror(errno));
    return kCannotRun;
  }
  if (args[0] == kWatchCommand) return WatchCommand(*directory, args);
  if (args.size() > 1) {
    std::fprintf(stderr, "skorpad: --nodes takes no arguments\n");
    return kCannotRun;
  }
  ListNodes(*directory);
  return kDone;
}

}  // namespace host::watch
