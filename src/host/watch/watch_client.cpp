#include "host/watch/watch_client.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "host/watch/node_list.h"
#include "host/watch/node_socket.h"
#include "host/watch/watch_connect.h"
#include "host/watch/watch_wire.h"
#include "pc/key_decoder.h"
#include "pc/screen.h"
#include "pc/visible_text.h"

namespace host::watch {

namespace {

// The exit codes: done, a failure (no door answers, it refused or went away),
// a command line to correct, the door let the watch go (it read too slowly).
constexpr int kDone = os::CodeOf(os::ExitCode::ended);
constexpr int kFailed = os::CodeOf(os::kWatchFailed);
constexpr int kCannotRun = os::CodeOf(os::kWatchCannotRun);
constexpr int kDropped = os::CodeOf(os::kWatchDropped);

constexpr std::uint8_t kLeaveKey = 0x1D;  // Ctrl-]
// After the door closed a watch without an end: how long the question
// whether it still runs may take.
constexpr std::int64_t kDroppedQuestionMs = 1000;
// How long a node command waits for the door's end: a hang-up takes the
// line's 2 seconds with DTR down, and 2 more where the modem kept the carrier.
constexpr std::int64_t kCommandEndWaitMs = 10000;
// How often --follow looks for the node's door while none answers.
constexpr int kFollowLookMs = 250;
// Keys the door has not taken yet wait here up to this many bytes; what
// comes on top is dropped, so that the watcher never waits for the door.
constexpr std::size_t kMaxUnsentKeyBytes = 4096;
// Terminal bytes read at once: they never make more keys than a watcher may
// send in one message.
constexpr std::size_t kKeyChunk = 128;
static_assert(kKeyChunk <= kWatcherMaxPayload);
// The notices of --follow: black on light grey.
constexpr std::uint8_t kNoticeAttribute = 0x70;

// What the command line asks of the watch client.
enum class Command : std::uint8_t { watch, spy, chat, nodes, hangUp, kick };

struct CommandOption {
  std::string_view name;
  Command command;
  char role;  // the hello it sends; 0 for the listing
};

constexpr CommandOption kCommands[] = {
    {"--watch", Command::watch, kRoleWatch},    {"--spy", Command::spy, kRoleSpy},
    {"--chat", Command::chat, kRoleChat},       {"--nodes", Command::nodes, 0},
    {"--hangup", Command::hangUp, kRoleHangUp}, {"--kick", Command::kick, kRoleKick},
};

struct WatchRequest {
  const CommandOption* command = nullptr;
  std::optional<unsigned> node;
  bool readOnly = false;
  bool follow = false;
  bool json = false;
};

// The options that change a command, and the commands each goes with.
struct Modifier {
  std::string_view name;
  bool WatchRequest::*flag;
  bool (*goesWith)(Command command);
  std::string_view commands;  // for the line that says so
};

bool IsWatching(Command command) { return command == Command::watch || command == Command::spy; }
bool IsListing(Command command) { return command == Command::nodes; }

constexpr Modifier kModifiers[] = {
    {"--read-only", &WatchRequest::readOnly, IsWatching, "--watch"},
    {"--follow", &WatchRequest::follow, IsWatching, "--watch or --spy"},
    {"--json", &WatchRequest::json, IsListing, "--nodes"},
};

const CommandOption* FindCommand(std::string_view name) {
  const auto* found =
      std::find_if(std::begin(kCommands), std::end(kCommands), [&](const CommandOption& c) { return c.name == name; });
  return found == std::end(kCommands) ? nullptr : found;
}

const Modifier* FindModifier(std::string_view name) {
  const auto* found =
      std::find_if(std::begin(kModifiers), std::end(kModifiers), [&](const Modifier& m) { return m.name == name; });
  return found == std::end(kModifiers) ? nullptr : found;
}

bool IsSwitch(std::string_view argument) {
  return !argument.empty() && (argument.front() == '-' || argument.front() == '/');
}

// The argument that gives a command its node: the next one, unless it is a
// switch.
std::optional<std::string> TakeNode(const std::vector<std::string>& args, std::size_t& at, WatchRequest& request) {
  if (at + 1 >= args.size() || IsSwitch(args[at + 1])) return std::nullopt;
  request.node = NodeNumber(args[++at]);
  if (request.node) return std::nullopt;
  return std::string(request.command->name) + " " + pc::VisibleText(args[at]) + ": no node number (1 to 255)";
}

// What is wrong with the watch client's command line, none when it is good.
std::optional<std::string> CommandLineFault(const WatchRequest& request) {
  if (request.command == nullptr) return "name what to do: --watch, --spy, --chat, --nodes, --hangup or --kick";
  const Command command = request.command->command;
  for (const Modifier& m : kModifiers)
    if (request.*m.flag && !m.goesWith(command)) return std::string(m.name) + " goes with " + std::string(m.commands);
  const bool needsNode =
      request.follow || command == Command::chat || command == Command::hangUp || command == Command::kick;
  if (needsNode && !request.node)
    return std::string(request.command->name) + " needs the node: skorpad " + std::string(request.command->name) + " N";
  return std::nullopt;
}

std::optional<std::string> ParseRequest(const std::vector<std::string>& args, WatchRequest& request) {
  for (std::size_t at = 0; at < args.size(); ++at) {
    if (const Modifier* modifier = FindModifier(args[at])) {
      request.*modifier->flag = true;
      continue;
    }
    const CommandOption* command = FindCommand(args[at]);
    if (command == nullptr) return "unexpected argument '" + pc::VisibleText(args[at]) + "'";
    if (request.command != nullptr) return "one of --watch, --spy, --chat, --nodes, --hangup and --kick at a time";
    request.command = command;
    if (command->command != Command::nodes)
      if (auto fault = TakeNode(args, at, request)) return fault;
  }
  return CommandLineFault(request);
}

std::string NodeName(unsigned node) { return "node " + std::to_string(node); }

// The terminal's part of every end of a watch: the final screen, then the
// line below it.
int Finish(int code, const std::string& line) {
  sysop::RenderScreen();
  sysop::EndSysopTerminal(line + "\r\n");
  return code;
}

// A signal ends the watch as Ctrl-] does, then ends the program itself:
// "stopped watching node 1 on SIGTERM; its door runs on".
[[noreturn]] void EndBySignal(const std::string& what, const std::string& after) {
  const int signal = os::StopSignal();
  Finish(kDone, what + " on " + os::SignalName(signal) + after);
  os::RaiseWithDefaultAction(signal);
}

// Lines of the client's own on the top rows of the screen shown (which
// every window shows), over what the door left there: what --follow waits
// for.
void ShowNotice(const std::vector<std::string>& lines) {
  int row = 0;
  for (const std::string& line : lines) {
    const std::string shown = pc::VisibleText(line.substr(0, pc::kScreenColumns));
    for (int column = 0; column < pc::kScreenColumns; ++column)
      pc::Screen().cells[row][column] = {
          static_cast<std::uint8_t>(column < static_cast<int>(shown.size()) ? shown[column] : ' '), kNoticeAttribute};
    ++row;
  }
  pc::Screen().cursorVisible = false;
}

// How a watch ended: the exit code and the line that says how (code page
// 437, as the door sent it; shown through the filter of outside text);
// whether the door ended (then --follow waits for the next call).
struct WatchOutcome {
  int code = kDone;
  std::string line;
  bool doorEnded = false;
};

// One watch of a door's console on this terminal.
class Watch {
 public:
  Watch(unsigned node, std::string path, os::UniqueFd fd, bool readOnly)
      : node_(node), path_(std::move(path)), fd_(std::move(fd)), readOnly_(readOnly) {}
  // Runs until the sysop leaves, the door ends or a signal ends the watch.
  WatchOutcome Run(const std::string& firstBytes);

 private:
  // False when the connection ended or the door sent what no door sends.
  bool TakeDoorBytes(const std::uint8_t* bytes, std::size_t size);
  bool ReadDoor();
  // False when the sysop left with Ctrl-] or the terminal went away.
  bool ReadTerminal();
  void EndKeySequenceWhenOver();
  // Keys wait for the door in a bounded queue; those that find it full are
  // dropped. A watcher that only looks sends none.
  void SendKeys(const std::string& keys);
  // False when the connection failed.
  bool FlushKeys();
  int Timeout() const;
  // The connection ended without an end line: whether the door still runs,
  // having let this watch go.
  bool DoorRunsOn() const;
  WatchOutcome Ended();

  unsigned node_;
  std::string path_;
  os::UniqueFd fd_;
  bool readOnly_;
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
  if (keys.empty() || readOnly_) return;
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

WatchOutcome Watch::Ended() {
  const std::string prefix = "skorpad: " + NodeName(node_) + "'s door ";
  if (endLine_) return {kDone, *endLine_, true};
  if (malformed_) return {kFailed, prefix + "sent what no door sends", false};
  if (DoorRunsOn())
    return {kDropped, prefix + "let this watch go, as it had read nothing for too long; its door runs on", false};
  return {kFailed, prefix + "went away without an end (killed?)", true};
}

WatchOutcome Watch::Run(const std::string& firstBytes) {
  if (!TakeDoorBytes(reinterpret_cast<const std::uint8_t*>(firstBytes.data()), firstBytes.size()))
    return {kFailed, "skorpad: " + NodeName(node_) + "'s door sent what no door sends", false};
  sysop::SetTerminalTitle("skorpad: " + NodeName(node_) + (readOnly_ ? " (read-only)" : "") + ", Ctrl-] leaves");
  bool doorOpen = true;
  while (doorOpen && !endLine_) {
    if (os::StopSignalled()) EndBySignal("stopped watching " + NodeName(node_), "; its door runs on");
    sysop::RenderScreen();
    pollfd fds[3] = {{sysop::kTerminalInputFd, POLLIN, 0},
                     {fd_.get(), static_cast<short>(POLLIN | (unsentKeys_.Empty() ? 0 : POLLOUT)), 0},
                     {os::WakeupDescriptor(), POLLIN, 0}};
    if (poll(fds, os::WakeupDescriptor() >= 0 ? 3 : 2, Timeout()) < 0 && errno != EINTR) break;
    if (fds[2].revents != 0) os::DrainWakeup();
    if (fds[0].revents != 0 && !ReadTerminal())
      return {left_ ? kDone : kFailed, left_ ? "left " + NodeName(node_) + "; its door runs on" : "", false};
    EndKeySequenceWhenOver();
    if ((fds[1].revents & POLLOUT) != 0) doorOpen = FlushKeys();
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) doorOpen = doorOpen && ReadDoor();
  }
  return Ended();
}

// The start of a watch: connected, the hello sent and the door's first
// bytes read, or why not.
struct WatchStart {
  Connection connection;
  std::string first;
};

WatchStart StartWatch(const std::string& path, unsigned node, char role) {
  const std::int64_t deadline = os::MonotonicMs() + kReplyWaitMs;
  WatchStart start{ConnectTo(path), ""};
  Connection& c = start.connection;
  if (c.reach != Reach::answered) {
    if (c.reach == Reach::gone) c.problem = "no door answers (it has ended)";
    return start;
  }
  // A door that refuses may have closed before the hello went out: its
  // line is read all the same.
  const bool helloSent = SendBefore(c.fd.get(), EncodeWire(WireType::hello, std::string(1, role)), deadline);
  start.first = ReplyBefore(c.fd.get(), deadline);
  if (IsTextLine(start.first)) {
    c.reach = Reach::unreachable;
    c.problem = pc::VisibleUtf8(RefusalText(c.fd.get(), start.first, deadline));
  } else if (!helloSent || start.first.empty()) {
    c.reach = Reach::busy;
    c.problem = NodeName(node) + "'s door does not answer";
  }
  if (c.reach != Reach::answered) c.fd.reset();
  return start;
}

int WatchNode(const std::string& directory, unsigned node, char role) {
  const std::string path = NodeSocketPath(directory, node);
  WatchStart start = StartWatch(path, node, role);
  // A signal before the terminal is taken over ends the program as it is.
  if (os::StopSignalled()) os::RaiseWithDefaultAction(os::StopSignal());
  if (start.connection.reach != Reach::answered) {
    std::fprintf(stderr, "skorpad: %s: %s\n", NodeName(node).c_str(), start.connection.problem.c_str());
    return kFailed;
  }
  if (!sysop::StartWatcherTerminal()) return kCannotRun;
  const WatchOutcome outcome = Watch(node, path, std::move(start.connection.fd), role == kRoleSpy).Run(start.first);
  return Finish(outcome.code, pc::VisibleUtf8(outcome.line));
}

// Whether Ctrl-] came from the terminal before the time was up; a terminal
// that went away counts as leaving.
bool LeftWhileWaiting(int timeoutMs) {
  pollfd fds[2] = {{sysop::kTerminalInputFd, POLLIN, 0}, {os::WakeupDescriptor(), POLLIN, 0}};
  if (poll(fds, os::WakeupDescriptor() >= 0 ? 2 : 1, timeoutMs) <= 0) return false;
  if (fds[1].revents != 0) os::DrainWakeup();
  if (fds[0].revents == 0) return false;
  std::uint8_t bytes[kKeyChunk];
  const ssize_t n = read(sysop::kTerminalInputFd, bytes, sizeof bytes);
  if (n < 0) return false;
  return n == 0 || std::find(bytes, bytes + n, kLeaveKey) != bytes + n;
}

// --follow: waits for the node's door, watches it, and after its end waits
// for the next call on the node, until Ctrl-] or a signal.
int FollowNode(const std::string& directory, unsigned node, char role) {
  if (!sysop::StartWatcherTerminal()) return kCannotRun;
  const std::string path = NodeSocketPath(directory, node);
  const std::string stopped = "stopped following " + NodeName(node);
  std::vector<std::string> notice{"skorpad: waiting for " + NodeName(node) + " to come up; Ctrl-] ends the follow"};
  for (;;) {
    // The notice goes with the wait: the final screen is the door's.
    const pc::TextScreen beneath = pc::Screen();
    const auto endWait = [&beneath](int code, const std::string& line) {
      pc::Screen() = beneath;
      return Finish(code, line);
    };
    ShowNotice(notice);
    sysop::SetTerminalTitle("skorpad: waiting for " + NodeName(node) + ", Ctrl-] ends the follow");
    WatchStart start = StartWatch(path, node, role);
    while (start.connection.reach != Reach::answered) {
      if (start.connection.reach == Reach::unreachable)
        return endWait(kFailed, "skorpad: " + NodeName(node) + ": " + start.connection.problem);
      sysop::RenderScreen();
      if (os::StopSignalled()) {
        pc::Screen() = beneath;
        EndBySignal(stopped, "");
      }
      if (LeftWhileWaiting(kFollowLookMs)) return endWait(kDone, stopped);
      start = StartWatch(path, node, role);
    }
    const WatchOutcome outcome = Watch(node, path, std::move(start.connection.fd), role == kRoleSpy).Run(start.first);
    if (!outcome.doorEnded) return Finish(outcome.code, pc::VisibleUtf8(outcome.line));
    notice = {outcome.line, "skorpad: waiting for the next call on " + NodeName(node) + "; Ctrl-] ends the follow"};
  }
}

// --hangup, --kick: the door acts as on the sysop's key and says how it
// ended; the exit code says whether it did.
int RunNodeCommand(const std::string& directory, unsigned node, char role) {
  const std::int64_t deadline = os::MonotonicMs() + kCommandEndWaitMs;
  const Connection c = ConnectTo(NodeSocketPath(directory, node));
  if (c.reach != Reach::answered) {
    std::fprintf(stderr, "skorpad: %s: %s\n", NodeName(node).c_str(),
                 c.reach == Reach::gone ? "no door answers (it has ended)" : c.problem.c_str());
    return kFailed;
  }
  SendBefore(c.fd.get(), EncodeWire(WireType::hello, std::string(1, role)), deadline);
  WireReader reader;
  for (std::string bytes; !(bytes = ReplyBefore(c.fd.get(), deadline)).empty();) {
    if (IsTextLine(bytes)) {
      std::fprintf(stderr, "%s\n", pc::VisibleUtf8(RefusalText(c.fd.get(), bytes, deadline)).c_str());
      return kFailed;
    }
    std::vector<WireMessage> messages;
    if (!reader.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), messages)) break;
    for (const WireMessage& m : messages) {
      if (m.type != WireType::end) continue;
      std::printf("%s: %s\n", NodeName(node).c_str(), pc::VisibleUtf8(m.payload).c_str());
      return kDone;
    }
  }
  std::fprintf(stderr, "skorpad: %s's door %s\n", NodeName(node).c_str(),
               os::MonotonicMs() >= deadline ? "did not end in time" : "went away without an end");
  return kFailed;
}

int WatchCommand(const std::string& directory, const WatchRequest& request, char role) {
  if (!isatty(sysop::kTerminalInputFd) || !isatty(sysop::kTerminalOutputFd)) {
    std::fprintf(stderr, "skorpad: %s shows a door's console on a terminal: run it on one\n",
                 std::string(request.command->name).c_str());
    return kCannotRun;
  }
  // Every signal that would end the program ends the watch in its loop,
  // with the terminal put back.
  os::NoteStopSignals();
  if (request.follow) return FollowNode(directory, *request.node, role);
  if (request.node) return WatchNode(directory, *request.node, role);
  const std::vector<unsigned> answering = ListNodes(directory, NodeListForm::table);
  if (answering.size() == 1) return WatchNode(directory, answering[0], role);
  std::fprintf(stderr, "skorpad: %s: skorpad %s N\n",
               answering.empty() ? "no door runs to watch" : "several doors run; name the node to watch",
               std::string(request.command->name).c_str());
  return kCannotRun;
}

}  // namespace

bool IsWatchCommand(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return FindCommand(a) != nullptr || FindModifier(a) != nullptr; });
}

int RunWatchClient(const std::vector<std::string>& args) {
  WatchRequest request;
  if (const std::optional<std::string> fault = ParseRequest(args, request)) {
    std::fprintf(stderr, "skorpad: %s\n", fault->c_str());
    return kCannotRun;
  }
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
  const Command command = request.command->command;
  if (command == Command::nodes) {
    ListNodes(*directory, request.json ? NodeListForm::json : NodeListForm::table);
    return kDone;
  }
  if (command == Command::hangUp || command == Command::kick)
    return RunNodeCommand(*directory, *request.node, request.command->role);
  const char role = request.readOnly ? kRoleSpy : request.command->role;
  return WatchCommand(*directory, request, role);
}

}  // namespace host::watch
