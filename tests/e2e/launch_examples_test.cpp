// The launch set-ups of examples/linux run as shipped, their paths given by
// their settings only: each serves two callers at once, each to the
// editor's screen. The socat listener in its three modes, the telnetd login
// under socat (the door user's own group, the character set set in the
// script), the DOOR32.SYS wrapper under a BBS that hands over the caller's
// socket, and the tcp: wrapper under a BBS that listens for its door and
// writes DOOR.SYS, with the whole environment replaced as ENiGMA½ does.
// A set-up whose program is not installed here is skipped with its name.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/loopback_listener.h"
#include "support/plain_text.h"
#include "support/process_probe.h"
#include "support/timeouts.h"

namespace {

using namespace testing_support;
using testing_support::CallerKind;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

constexpr uid_t kNobody = 65534;
const std::string kExamples = SKORPAD_SOURCE_DIR "/examples/linux/";
const std::string kEsc = "\x1b";

enum class Charset { cp437, utf8 };

// Whether the caller's terminal shows the editor with the first record, its
// frame's lower half blocks (DCh) in the caller's character set.
bool ShowsEditor(const std::string& shown, Charset charset) {
  if (shown.find(charset == Charset::utf8 ? "\xe2\x96\x84" : "\xdc") == std::string::npos) return false;
  VtermScreen screen;
  if (charset == Charset::utf8) {
    screen.FeedUtf8Caller(shown);
  } else {
    screen.FeedCp437(shown);
  }
  return screen.RowText(1).find("Stakka Editor") != std::string::npos &&
         screen.RowText(4).find("1 of 28") != std::string::npos;
}

// A caller on a TCP connection, refusing every telnet option it is offered
// where the line speaks telnet.
class TcpCaller {
 public:
  TcpCaller(int port, bool telnet) : telnet_(telnet) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (fd_ < 0 && SteadyClock::now() < deadline) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        fd_ = fd;
      } else {
        close(fd);
        usleep(20000);  // the listener is not up yet
      }
    }
  }
  ~TcpCaller() {
    if (fd_ >= 0) close(fd_);
  }
  TcpCaller(const TcpCaller&) = delete;
  TcpCaller& operator=(const TcpCaller&) = delete;

  bool Connected() const { return fd_ >= 0; }
  const std::string& Shown() const { return shown_; }
  bool Closed() const { return closed_; }

  void Type(const std::string& keys) const { (void)!send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL); }

  // Reads what is there within the time; telnet commands are answered.
  void Drain(int timeoutMs) {
    pollfd ready{fd_, POLLIN, 0};
    if (closed_ || poll(&ready, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    TakePending();
  }

 private:
  void TakePending() {
    std::size_t i = 0;
    while (i < pending_.size()) {
      const auto byte = static_cast<unsigned char>(pending_[i]);
      if (!telnet_ || byte != 0xff) {
        shown_.push_back(pending_[i++]);
        continue;
      }
      if (i + 2 >= pending_.size()) break;  // the rest of the command is still to come
      const auto command = static_cast<unsigned char>(pending_[i + 1]);
      if (command == 0xfb || command == 0xfd) {  // WILL: DONT; DO: WONT
        const char answer[] = {'\xff', command == 0xfb ? '\xfe' : '\xfc', pending_[i + 2]};
        (void)!send(fd_, answer, sizeof answer, MSG_NOSIGNAL);
        i += 3;
      } else if (command == 0xfc || command == 0xfe) {
        i += 3;
      } else {
        i += 2;
      }
    }
    pending_.erase(0, i);
  }

  bool telnet_;
  int fd_ = -1;
  bool closed_ = false;
  std::string pending_;
  std::string shown_;
};

// A port free on the loopback address at the time of asking.
int FreePort() { return testing_support::LoopbackListener().Port(); }

// SKORPAD.CFG of the sample BBS with DOOR32.SYS as its drop file.
const std::string kDoor32Config = "4\r\nNODE1\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\nDATA\r\n";

// DOOR32.SYS for a telnet caller (comm type 2) on the handle, at the node;
// the caller a sysop (level 100).
std::string TelnetDoor32Sys(int handle, int node) {
  return "2\r\n" + std::to_string(handle) +
         "\r\n38400\r\nA BBS 1.0\r\n7\r\nAnn Example\r\nNight Owl\r\n100\r\n42\r\n1\r\n" + std::to_string(node) +
         "\r\n";
}

bool Installed(const std::string& program) { return access(program.c_str(), X_OK) == 0; }

// A listening set-up (socat in front): started on a pseudo-terminal of its
// own, its whole process group stopped at the end.
class Listener {
 public:
  explicit Listener(const PtyOptions& options) : process_(options) {}
  ~Listener() {
    if (process_.Started()) kill(-process_.Pid(), SIGTERM);
    process_.Wait(kTimeoutMs);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  PtyProcess& Process() { return process_; }

 private:
  PtyProcess process_;
};

// The nodes whose doors answer in `skorpad --nodes`, run in the directory:
// the first number of each line that has a pid after it.
std::vector<int> ListedNodes(const std::filesystem::path& directory) {
  PtyOptions options;
  options.argv = {SKORPAD_BINARY, "--nodes"};
  options.workingDirectory = directory.string();
  PtyProcess nodes(options);
  nodes.Wait(kTimeoutMs);
  std::istringstream lines(PlainText(nodes.Output()));
  std::vector<int> listed;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    int node = 0;
    long pid = 0;
    if (words >> node >> pid) listed.push_back(node);
  }
  return listed;
}

// Every door of the directory has a node of its own, and root watches each.
void ExpectNodesWatchable(const std::filesystem::path& directory, std::size_t doors) {
  const std::vector<int> listed = ListedNodes(directory);
  EXPECT_EQ(std::set<int>(listed.begin(), listed.end()).size(), doors) << ::testing::PrintToString(listed);
  for (const int node : listed) {
    PtyOptions options;
    options.argv = {SKORPAD_BINARY, "--watch", std::to_string(node)};
    options.workingDirectory = directory.string();
    PtyProcess watcher(options);
    EXPECT_TRUE(watcher.ReadUntil(
        [](const std::string& shown) {
          VtermScreen screen;
          screen.Feed(shown);
          return screen.RowText(4).find("1 of 28") != std::string::npos;
        },
        kTimeoutMs))
        << "node " << node << ": " << PlainText(watcher.Output());
    watcher.Write("\x1d");
    const auto end = watcher.Wait(kTimeoutMs);
    EXPECT_TRUE(end.ended && end.exitCode == 0) << "node " << node << ": " << PlainText(watcher.Output());
  }
}

// Two callers at once: both reach the editor before either leaves (then
// the check runs, if any), then each leaves with ESC and the door closes
// its connection.
void ExpectTwoCallersServed(PtyProcess& listener, int port, bool telnet, Charset charset,
                            const std::function<void()>& whileBothServed = {}) {
  TcpCaller first(port, telnet);
  TcpCaller second(port, telnet);
  ASSERT_TRUE(first.Connected() && second.Connected()) << listener.Output();
  const auto pump = [&](const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!done() && SteadyClock::now() < deadline) {
      listener.ReadFor(2);
      first.Drain(5);
      second.Drain(5);
    }
    return done();
  };
  EXPECT_TRUE(pump([&] { return ShowsEditor(first.Shown(), charset) && ShowsEditor(second.Shown(), charset); }))
      << "first caller:\n"
      << PlainText(first.Shown()) << "\nsecond caller:\n"
      << PlainText(second.Shown()) << "\nlistener:\n"
      << listener.Output();
  if (whileBothServed) whileBothServed();
  first.Type(kEsc);
  second.Type(kEsc);
  EXPECT_TRUE(pump([&] { return first.Closed() && second.Closed(); })) << "the doors did not hang up";
}

// ---------------------------------------------------------------------------
// socat-listener.sh in each of its modes, the door given by SKORPAD.

struct ListenerMode {
  const char* mode;
  bool telnet;
};

class SocatListenerTest : public ::testing::TestWithParam<ListenerMode> {};

TEST_P(SocatListenerTest, ServesTwoCallersAtOnce) {
  if (!Installed("/usr/bin/socat")) GTEST_SKIP() << "socat is not installed (apt-get install socat)";
  const int port = FreePort();
  PtyOptions options;
  options.argv = {"/bin/sh", kExamples + "socat-listener.sh", std::to_string(port), GetParam().mode};
  options.environment = {std::string("SKORPAD=") + SKORPAD_BINARY};
  Listener listener(options);
  ExpectTwoCallersServed(listener.Process(), port, GetParam().telnet, Charset::cp437);
}

// The work folder the listener says it serves from.
std::filesystem::path WorkFolder(PtyProcess& listener) {
  const std::string said = "work folder ";
  listener.ReadUntil([&](const std::string& out) { return out.find(said) != std::string::npos && out.ends_with("\n"); },
                     kTimeoutMs);
  const std::string& out = listener.Output();
  const std::size_t from = out.find(said);
  if (from == std::string::npos) return {};
  const std::size_t start = from + said.size();
  return out.substr(start, out.find_first_of("\r\n", start) - start);
}

// Twenty callers in the same instant: twenty doors, each on a node of its
// own, listed and logged under it.
TEST(SocatListenerNodesTest, TwentyCallersAtOnceGetTwentyNodes) {
  if (!Installed("/usr/bin/socat")) GTEST_SKIP() << "socat is not installed (apt-get install socat)";
  constexpr int kCallers = 20;
  const int port = FreePort();
  PtyOptions options;
  options.argv = {"/bin/sh", kExamples + "socat-listener.sh", std::to_string(port), "stdio"};
  options.environment = {std::string("SKORPAD=") + SKORPAD_BINARY};
  Listener listener(options);
  const std::filesystem::path work = WorkFolder(listener.Process());
  ASSERT_FALSE(work.empty()) << listener.Process().Output();
  std::vector<std::unique_ptr<TcpCaller>> callers;
  for (int i = 0; i < kCallers; ++i) callers.push_back(std::make_unique<TcpCaller>(port, false));
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
  const auto allAtTheEditor = [&] {
    return std::all_of(callers.begin(), callers.end(),
                       [](const auto& c) { return ShowsEditor(c->Shown(), Charset::cp437); });
  };
  while (!allAtTheEditor() && SteadyClock::now() < deadline) {
    listener.Process().ReadFor(2);
    for (auto& c : callers) c->Drain(1);
  }
  ASSERT_TRUE(allAtTheEditor()) << listener.Process().Output();
  std::vector<int> listed = ListedNodes(work);
  std::sort(listed.begin(), listed.end());
  std::vector<int> expected(kCallers);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(listed, expected);
  const std::string log = ReadBytes(work / "SKORPAD.LOG");
  for (int node = 1; node <= kCallers; ++node) {
    const std::string start = "node " + std::to_string(node) + ": start: ";
    const std::size_t first = log.find(start);
    EXPECT_TRUE(first != std::string::npos && log.find(start, first + 1) == std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SocatListenerTest,
                         ::testing::Values(ListenerMode{"stdio", false}, ListenerMode{"fd", false},
                                           ListenerMode{"telnet", true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.mode); });

// ---------------------------------------------------------------------------
// telnetd-login.sh under inetutils telnetd, one telnetd per connection from
// socat, as inetd would start it: a copy of the script with its settings
// block adjusted, as a sysop installs it. As root, the door runs as nobody,
// whose group is not named like the user.

// The script with each "NAME=" line of its settings given a new value.
std::string WithSettings(const std::string& script, const std::vector<std::pair<std::string, std::string>>& settings) {
  std::istringstream in(script);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    for (const auto& [name, value] : settings)
      if (line.starts_with(name + "=")) line.replace(name.size() + 1, std::string::npos, value);
    out += line;
    out += '\n';
  }
  return out;
}

class TelnetdLoginTest : public ::testing::TestWithParam<Charset> {};

TEST_P(TelnetdLoginTest, ServesTwoCallersAtOnceInTheScriptsCharacterSet) {
  if (!Installed("/usr/sbin/telnetd")) GTEST_SKIP() << "telnetd is not installed (apt-get install inetutils-telnetd)";
  if (!Installed("/usr/bin/socat")) GTEST_SKIP() << "socat is not installed (apt-get install socat)";
  TempBbs bbs;
  // The door user owns the door's directory: it writes its scores, log and
  // node sockets there, which root trusts in a directory of that user.
  ASSERT_EQ(chown(bbs.Root().c_str(), kNobody, kNobody), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bbs.Root()))
    ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
  // The door where its user can reach it, as an installed one is: the
  // build folder may lie below a folder that is root's alone.
  const auto door = bbs.Root() / "skorpad";
  std::filesystem::copy_file(SKORPAD_BINARY, door);
  const std::string script = WithSettings(ReadBytes(kExamples + "telnetd-login.sh"),
                                          {{"DOOR_DIR", bbs.Root().string()},
                                           {"DOOR_USER", "nobody"},
                                           {"DOOR_CHARSET", GetParam() == Charset::utf8 ? "utf8" : "cp437"},
                                           {"DOOR_CONSOLE", bbs.Root().string()},
                                           {"SKORPAD", door.string()}});
  const auto login = bbs.Root() / "skorpad-login";
  WriteBytes(login, script);
  std::filesystem::permissions(login, std::filesystem::perms::all);
  const int port = FreePort();
  PtyOptions options;
  options.argv = {"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                  "EXEC:/usr/sbin/telnetd -E " + login.string() + ",nofork"};
  Listener listener(options);
  ExpectTwoCallersServed(listener.Process(), port, true, GetParam(), [&] { ExpectNodesWatchable(bbs.Root(), 2); });
}

INSTANTIATE_TEST_SUITE_P(Charsets, TelnetdLoginTest, ::testing::Values(Charset::cp437, Charset::utf8),
                         [](const auto& caseInfo) {
                           return std::string(caseInfo.param == Charset::utf8 ? "Utf8" : "Cp437");
                         });

// ---------------------------------------------------------------------------
// The wrappers a BBS starts find the door as `skorpad` on the PATH first,
// when their SKORPAD setting is empty.

TEST(WrapperDoorLookupTest, TheDoorOnThePathIsTakenFirst) {
  TempBbs bbs;
  const auto bin = bbs.Root() / "bin";
  WriteBytes(bin / "skorpad", "#!/bin/sh\necho \"the door on the PATH: $*\"\n");
  std::filesystem::permissions(bin / "skorpad", std::filesystem::perms::owner_all);
  for (const std::vector<std::string>& wrapper :
       {std::vector<std::string>{"door32.sh", "/srv/bbs/node7"}, {"tcp-connect.sh", "/srv/bbs/node7", "2323"}}) {
    PtyOptions options;
    options.argv = {"/usr/bin/env",
                    "-i",
                    "PATH=" + bin.string() + ":/usr/bin:/bin",
                    "DOOR_DIR=" + bbs.Root().string(),
                    "/bin/sh",
                    kExamples + wrapper[0]};
    options.argv.insert(options.argv.end(), wrapper.begin() + 1, wrapper.end());
    PtyProcess run(options);
    const auto end = run.Wait(kTimeoutMs);
    EXPECT_TRUE(end.ended && end.exitCode == 0) << wrapper[0] << ": " << run.Output();
    EXPECT_NE(run.Output().find("the door on the PATH: /P/srv/bbs/node7"), std::string::npos)
        << wrapper[0] << ": " << run.Output();
  }
}

// ---------------------------------------------------------------------------
// door32.sh under a BBS that hands the caller's socket over as an inherited
// descriptor and names it in DOOR32.SYS (comm type 2, telnet): two callers
// at once, each on a node of its own.

TEST(Door32WrapperTest, ServesTwoCallersAtOnceEachOnItsNode) {
  TempBbs bbs;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", kDoor32Config);
  struct Call {
    testing_support::CallerLine caller{CallerKind::telnet};
    std::unique_ptr<PtyProcess> door;
  };
  std::vector<std::unique_ptr<Call>> calls;
  for (int node = 1; node <= 2; ++node) {
    auto call = std::make_unique<Call>();
    const auto nodeDir = bbs.Root() / ("node" + std::to_string(node));
    const int handle = call->caller.InheritedFds().at(0).first;
    WriteBytes(nodeDir / "door32.sys", TelnetDoor32Sys(handle, node));
    PtyOptions options;
    options.argv = {"/bin/sh", kExamples + "door32.sh", nodeDir.string()};
    options.environment = {"DOOR_DIR=" + bbs.Root().string(), std::string("SKORPAD=") + SKORPAD_BINARY,
                           "DOOR_LOG=" + (bbs.Root() / "door.log").string()};
    options.inheritedFds = call->caller.InheritedFds();
    call->door = std::make_unique<PtyProcess>(options);
    calls.push_back(std::move(call));
  }
  const auto pump = [&](const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!done() && SteadyClock::now() < deadline) {
      for (auto& call : calls) {
        call->door->ReadFor(2);
        call->caller.Drain(5);
      }
    }
    return done();
  };
  ASSERT_TRUE(pump([&] {
    for (auto& call : calls)
      if (!ShowsEditor(call->caller.Shown(), Charset::cp437)) return false;
    return true;
  })) << PlainText(calls[0]->caller.Shown())
      << "\n"
      << PlainText(calls[1]->caller.Shown());
  for (auto& call : calls) call->caller.Type(kEsc);
  for (auto& call : calls) EXPECT_EQ(call->door->Wait(kTimeoutMs).exitCode, 0);
  const std::string log = ReadBytes(bbs.Root() / "door.log");
  EXPECT_NE(log.find("node 1: "), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: "), std::string::npos) << log;
}

// ---------------------------------------------------------------------------
// tcp-connect.sh as the listening-BBS recipe has it: the BBS listens on a
// port of its own for each call, writes DOOR.SYS (COM1:) into the call's
// drop-file directory and starts the wrapper with that directory and the
// port, in an environment that holds only what its door entry sets (no
// PATH; the sysops-only minimum, which the sample's sysop passes). Two
// calls at once, in either character set; and with DOOR32.SYS as such a
// BBS writes it, comm type 2 and no handle (-1), which DOOR_COM1 overrides.

struct ListeningBbsCase {
  const char* name;
  Charset charset;
  bool door32;
};

class TcpConnectWrapperTest : public ::testing::TestWithParam<ListeningBbsCase> {};

TEST_P(TcpConnectWrapperTest, ServesTwoCallersAtOnceFromAListeningBbs) {
  TempBbs bbs;
  struct Call {
    testing_support::LoopbackListener listener;
    int peer = -1;
    std::unique_ptr<PtyProcess> door;
    std::string shown;
    ~Call() {
      if (peer >= 0) close(peer);
    }
  };
  std::vector<std::unique_ptr<Call>> calls;
  const ListeningBbsCase& c = GetParam();
  if (c.door32) WriteBytes(bbs.Root() / "SKORPAD.CFG", kDoor32Config);
  const std::string doorSys = ReadBytes(bbs.Root() / "NODE1" / "DOOR.SYS");
  for (int node = 1; node <= 2; ++node) {
    auto call = std::make_unique<Call>();
    ASSERT_GT(call->listener.Port(), 0);
    const auto dropFileDir = bbs.Root() / ("drop" + std::to_string(node));
    if (c.door32) {
      WriteBytes(dropFileDir / "door32.sys", TelnetDoor32Sys(-1, node));
    } else {
      WriteBytes(dropFileDir / "DOOR.SYS", doorSys);
    }
    PtyOptions options;
    options.argv = {"/usr/bin/env", "-i", "DOOR_DIR=" + bbs.Root().string(), std::string("SKORPAD=") + SKORPAD_BINARY,
                    std::string("DOOR_CHARSET=") + (c.charset == Charset::utf8 ? "utf8" : "cp437"),
                    "DOOR_LOG=" + (bbs.Root() / "door.log").string(), "DOOR_CONSOLE=" + bbs.Root().string(),
                    "DOOR_MIN_SECURITY=100",
#ifdef SKORPAD_SANITIZE
                    // Without TERM the console's first ncurses screen fails
                    // and ncurses keeps its allocation: no leak of the door's.
                    "ASAN_OPTIONS=detect_leaks=0",
#endif
                    "/bin/sh", kExamples + "tcp-connect.sh", dropFileDir.string(),
                    std::to_string(call->listener.Port())};
    call->door = std::make_unique<PtyProcess>(options);
    calls.push_back(std::move(call));
  }
  for (auto& call : calls) {
    call->peer = call->listener.Accept(kTimeoutMs);
    ASSERT_GE(call->peer, 0) << "the door did not connect: " << call->door->Output();
  }
  const auto pump = [&](const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!done() && SteadyClock::now() < deadline) {
      for (auto& call : calls) {
        call->door->ReadFor(2);
        pollfd ready{call->peer, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        if (poll(&ready, 1, 5) > 0 && (n = read(call->peer, buffer, sizeof buffer)) > 0)
          call->shown.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return done();
  };
  ASSERT_TRUE(pump([&] {
    for (auto& call : calls)
      if (!ShowsEditor(call->shown, c.charset)) return false;
    return true;
  })) << PlainText(calls[0]->shown)
      << "\n"
      << calls[0]->door->Output();
  for (auto& call : calls) ASSERT_EQ(send(call->peer, "\x1b", 1, MSG_NOSIGNAL), 1);
  for (auto& call : calls) {
    const auto end = call->door->Wait(kTimeoutMs);
    EXPECT_EQ(end.exitCode, 0) << call->door->Output();
  }
  // Each call on a node of its own (the DOOR.SYS copies both name node 1).
  const std::string log = ReadBytes(bbs.Root() / "door.log");
  EXPECT_NE(log.find("node 1: start: "), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: start: "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(DropFiles, TcpConnectWrapperTest,
                         ::testing::Values(ListeningBbsCase{"DoorSysCp437", Charset::cp437, false},
                                           ListeningBbsCase{"DoorSysUtf8", Charset::utf8, false},
                                           ListeningBbsCase{"Door32SysCp437", Charset::cp437, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
