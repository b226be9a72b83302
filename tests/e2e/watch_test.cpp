// The sysop's console of every node: a headless door offers its console on
// a socket, `--watch` shows it on another terminal and types local keys,
// `--nodes` lists the doors; a watcher that reads nothing, dies or is
// another user's never troubles the door or its caller.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/os/unique_fd.h"
#include "host/watch/watch_wire.h"
#include "kit/settings.h"
#include "support/file_bytes.h"
#include "support/plain_text.h"
#include "support/process_probe.h"
#include "support/pty_process.h"
#include "support/vterm_screen.h"
#include "support/watch_fixture.h"

namespace {

using namespace testing_support::typed;
using namespace testing_support;
using namespace watch_fixture;
using testing_support::ExpectModes;
using testing_support::NewTerminalModes;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bbs.Ready());
    door = std::make_unique<HeadlessDoor>(bbs);
    ASSERT_TRUE(PumpAll({door->process.get()}, [&] { return door->AtCommandPrompt() && IsSocket(SocketPath(bbs, 1)); }))
        << PlainText(door->process->Output());
  }

  // The watcher shows what the caller sees on rows 1 to 24, and the row 25
  // of the door's own screen holds the text.
  bool WatcherShows(const Watcher& w, const std::string& bar) const {
    const auto screen = w.Screen();
    return testing_support::DifferencesFromScreen(*screen, testing_support::ScreenOf(*door->CallerScreen()), 1, 24) ==
               "" &&
           screen->RowText(25).find(bar) != std::string::npos;
  }
  bool Pump(const std::vector<Watcher*>& watchers, const std::function<bool()>& done) {
    std::vector<PtyProcess*> programs{door->process.get()};
    for (Watcher* w : watchers) programs.push_back(w->process.get());
    return PumpAll(programs, done);
  }
  testing_support::ProcessEnd DoorEnd() { return door->process->Wait(kTimeoutMs); }

  TempBbs bbs;
  std::unique_ptr<HeadlessDoor> door;
};

const std::string kStatusBar = "[user] Night Owl";
const std::string kHelpBar = "alt-c / chat";

// The watcher's screen is the door's, status bar included, after a field
// edit the caller types, Alt-Z and a chat; its keys are the sysop's.
TEST_F(WatchTest, TheWatcherShowsTheDoorsScreenAndTypesTheSysopsKeys) {
  const std::string callerBefore = door->process->Output();
  Watcher w(bbs);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar); })) << w.Row(25);
  EXPECT_NE(w.Screen()->Title().find("Ctrl-] leaves"), std::string::npos);
  EXPECT_EQ(door->process->Output(), callerBefore) << "a watcher coming sends the caller nothing";

  door->process->Write("b" + kClearField + "777\r");
  ASSERT_TRUE(Pump({&w}, [&] {
    return door->AtCommandPrompt() && door->CallerScreen()->RowText(6).find("777") != std::string::npos;
  }));
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar) && w.Row(6).find("777") != std::string::npos; }));

  w.process->Write(kAltZ);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kHelpBar); })) << w.Row(25);
  w.process->Write(kAltZ);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar); })) << w.Row(25);

  // The chat: what the watcher types reaches the caller in the sysop's colours.
  kit::SetDefaultDoorSettings();
  const std::uint8_t sysopColour = kit::DoorSettings.chatLocalForeground;
  ASSERT_NE(sysopColour, kit::DoorSettings.chatRemoteForeground);
  w.process->Write(kAltC);
  ASSERT_TRUE(Pump({&w}, [&] { return PlainText(door->process->Output()).find(kChatOpened) != std::string::npos; }));
  w.process->Write("Sysop");
  int row = 0, column = 0;
  ASSERT_TRUE(Pump({&w}, [&] {
    const auto caller = door->CallerScreen();
    for (row = 1; row <= 24; ++row)
      if ((column = static_cast<int>(caller->RowText(row).find("Sysop")) + 1) > 0) return WatcherShows(w, kStatusBar);
    return false;
  }));
  EXPECT_EQ(door->CallerScreen()->ForegroundAt(column, row), sysopColour);
  w.process->Write(kAltC);
  ASSERT_TRUE(Pump({&w}, [&] {
    return PlainText(door->process->Output()).find(kChatClosed) != std::string::npos && WatcherShows(w, kStatusBar);
  }));
}

struct EndCase {
  const char* name;
  std::string keys;
  int exitCode;
  const char* endLine;
};

class WatchEndTest : public WatchTest, public ::testing::WithParamInterface<EndCase> {};

// Alt-K and Alt-H from a watcher end the door as at its own terminal; the
// watcher shows the final screen, the end below it, and exits 0.
TEST_P(WatchEndTest, TheSysopsKeysEndTheDoorAndTheWatcherShowsHow) {
  Watcher w(bbs);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar); }));
  w.process->Write(GetParam().keys);
  const auto end = DoorEnd();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, GetParam().exitCode);
  const auto watcherEnd = w.process->Wait(kTimeoutMs);
  ASSERT_TRUE(watcherEnd.ended);
  EXPECT_EQ(watcherEnd.exitCode, 0);
  EXPECT_NE(PlainText(w.process->Output()).find(GetParam().endLine), std::string::npos)
      << PlainText(w.process->Output());
  EXPECT_FALSE(std::filesystem::exists(SocketPath(bbs, 1)));
}

INSTANTIATE_TEST_SUITE_P(Keys, WatchEndTest,
                         ::testing::Values(EndCase{"AltK", kAltK, 69,
                                                   "the door ended: the sysop sent the caller back, exit code 69"},
                                           EndCase{"AltH", kAltH, 0, "the door ended: the sysop hung up, exit code 0"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Ctrl-] leaves the door running; a second watcher comes back, two watch at
// once, and one killed in the middle of a chat leaves the chat to the next.
TEST_F(WatchTest, WatchersComeAndGoAndTheDoorRunsOn) {
  {
    Watcher first(bbs);
    ASSERT_TRUE(Pump({&first}, [&] { return WatcherShows(first, kStatusBar); }));
    first.process->Write(kCtrlBracket);
    const auto end = first.process->Wait(kTimeoutMs);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_NE(PlainText(first.process->Output()).find("its door runs on"), std::string::npos);
  }
  EXPECT_FALSE(door->process->Ended());
  Watcher a(bbs), b(bbs);
  ASSERT_TRUE(Pump({&a, &b}, [&] { return WatcherShows(a, kStatusBar) && WatcherShows(b, kStatusBar); }));
  a.process->Write(kAltC);
  ASSERT_TRUE(
      Pump({&a, &b}, [&] { return PlainText(door->process->Output()).find(kChatOpened) != std::string::npos; }));
  b.process->Write("from b");
  ASSERT_TRUE(Pump({&a, &b}, [&] { return PlainText(door->process->Output()).find("from b") != std::string::npos; }));
  ASSERT_TRUE(Pump({&a, &b}, [&] { return WatcherShows(a, kStatusBar) && WatcherShows(b, kStatusBar); }));
  // a is killed in the middle of an Alt key; the door waits on as if the sysop had stopped typing.
  a.process->Write("\x1b");
  a.process->Signal(SIGKILL);
  a.process->Wait(kTimeoutMs);
  door->process->Write("caller");
  ASSERT_TRUE(Pump({&b}, [&] {
    return PlainText(door->process->Output()).find("caller") != std::string::npos && WatcherShows(b, kStatusBar);
  }));
  b.process->Write(kAltC);
  ASSERT_TRUE(Pump({&b}, [&] { return PlainText(door->process->Output()).find(kChatClosed) != std::string::npos; }));
  EXPECT_FALSE(door->process->Ended());
}

// A watcher that reads nothing: the caller's 10,000 keys are all echoed and
// the other watcher still sees the door's screen.
TEST_F(WatchTest, AWatcherThatReadsNothingNeverSlowsTheCaller) {
  Watcher w(bbs);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar); }));
  w.process->Write(kAltC);
  ASSERT_TRUE(Pump({&w}, [&] { return PlainText(door->process->Output()).find(kChatOpened) != std::string::npos; }));

  const host::os::UniqueFd stalled(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = AddressOf(SocketPath(bbs, 1));
  ASSERT_EQ(connect(stalled.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const int smallBuffer = 4096;
  setsockopt(stalled.get(), SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof smallBuffer);
  const std::string hello = host::watch::EncodeWire(host::watch::WireType::hello, "W");
  ASSERT_EQ(send(stalled.get(), hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));

  const std::size_t before = door->process->Output().size();
  constexpr int kKeys = 10000;
  std::string typed;
  for (int i = 0; i < kKeys; ++i) typed.push_back(static_cast<char>('a' + i % 26));
  for (std::size_t at = 0; at < typed.size(); at += 500) {
    door->process->Write(typed.substr(at, 500));
    door->process->ReadFor(1);
    w.process->ReadFor(1);
  }
  const auto echoed = [&] {
    const std::string text = PlainText(door->process->Output().substr(before));
    return std::count_if(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  };
  ASSERT_TRUE(Pump({&w}, [&] { return echoed() >= kKeys; })) << "every key echoed to the caller: " << echoed();
  // The watcher that reads keeps up: it shows what one that just came is shown.
  Watcher fresh(bbs);
  ASSERT_TRUE(Pump({&w, &fresh}, [&] {
    return fresh.Row(25).find(kStatusBar) != std::string::npos &&
           testing_support::DifferencesFromScreen(*w.Screen(), testing_support::ScreenOf(*fresh.Screen())) == "";
  })) << testing_support::DifferencesFromScreen(*w.Screen(), testing_support::ScreenOf(*fresh.Screen()));
  EXPECT_FALSE(door->process->Ended());
}

// A watcher of another user is refused with a line and a line in the log
// (one a minute however many come); the door runs on.
TEST_F(WatchTest, AWatcherOfAnotherUserIsRefused) {
  ASSERT_EQ(geteuid(), 0u) << "this test runs the watcher as nobody, which needs root";
  ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv (util-linux) is needed to run the watcher as nobody";
  using std::filesystem::perms;
  std::filesystem::permissions(bbs.Root(), perms::all, std::filesystem::perm_options::add);
  // The socket's mode keeps nobody out; opened wide, the door's own check must.
  std::filesystem::permissions(SocketPath(bbs, 1), perms::all, std::filesystem::perm_options::add);
  for (int attempt = 0; attempt < 3; ++attempt) {
    Watcher nobody(bbs, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", SKORPAD_BINARY,
                         "--watch", "1"});
    const auto end = nobody.process->Wait(kTimeoutMs);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_NE(nobody.process->Output().find("only for its own user, root and its console group"), std::string::npos)
        << nobody.process->Output();
  }
  // The watcher may end before the door has written its line.
  EXPECT_TRUE(PumpAll({door->process.get()}, [&] {
    return LogText(bbs).find("console: refused a watcher of uid 65534") != std::string::npos;
  })) << LogText(bbs);
  door->process->ReadFor(100);
  const std::string log = LogText(bbs);
  EXPECT_EQ(log.find("refused a watcher"), log.rfind("refused a watcher")) << log;
  EXPECT_FALSE(door->process->Ended());
}

// A headless door that a fatal signal ends removes its socket too.
TEST_F(WatchTest, AFatalSignalRemovesTheSocket) {
  door->process->Signal(SIGSEGV);
  const auto end = door->process->Wait(kTimeoutMs);
  testing_support::ExpectEndedBySignal(end, SIGSEGV);
  EXPECT_FALSE(std::filesystem::exists(SocketPath(bbs, 1)));
}

// A door that takes no connection now (stopped, its queue of connections
// full) holds up neither --nodes nor --watch, and a door that asks for the
// node's report again and again is answered once and let go.
TEST_F(WatchTest, AStoppedDoorAndARepeatedQuestionHoldNobodyUp) {
  const sockaddr_un address = AddressOf(SocketPath(bbs, 1));
  const host::os::UniqueFd asking(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(connect(asking.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string query = host::watch::EncodeWire(host::watch::WireType::hello, "Q");
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(send(asking.get(), query.data(), query.size(), MSG_NOSIGNAL), static_cast<ssize_t>(query.size()));
  std::string answered;
  for (pollfd p{asking.get(), POLLIN, 0}; poll(&p, 1, 500) > 0;) {
    char reply[4096];
    const ssize_t n = recv(asking.get(), reply, sizeof reply, 0);
    if (n <= 0) break;
    answered.append(reply, static_cast<std::size_t>(n));
  }
  host::watch::WireReader reader{4096};
  std::vector<host::watch::WireMessage> messages;
  ASSERT_TRUE(reader.Feed(reinterpret_cast<const std::uint8_t*>(answered.data()), answered.size(), messages));
  EXPECT_EQ(messages.size(), 1u) << "one answer, however often the question comes";

  door->process->Signal(SIGSTOP);
  std::vector<host::os::UniqueFd> queued;
  for (int i = 0; i < 32; ++i) {
    host::os::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
    queued.push_back(std::move(fd));
  }
  for (const std::vector<std::string>& argv : {std::vector<std::string>{SKORPAD_BINARY, "--nodes"},
                                               std::vector<std::string>{SKORPAD_BINARY, "--watch", "1"}}) {
    Watcher client(bbs, argv);
    const auto end = client.process->Wait(kTimeoutMs);
    EXPECT_TRUE(end.ended) << argv.back() << " waits on a door that takes no connection";
  }
  door->process->Signal(SIGCONT);
  EXPECT_TRUE(IsSocket(SocketPath(bbs, 1))) << "the busy door's socket stays";
}

// --nodes lists the doors of the directory: a killed door's socket of this
// user removed, another user's left in place and said so, and a door
// started on the node serves its socket again.
TEST(NodesTest, TheDoorsOfTheDirectoryAreListedAndTheDeadOnesCleared) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  std::vector<std::unique_ptr<HeadlessDoor>> doors;
  for (int node = 1; node <= 3; ++node) {
    WriteNodeDoorSys(bbs, node);
    doors.push_back(std::make_unique<HeadlessDoor>(bbs, node));
  }
  std::vector<PtyProcess*> programs;
  for (const auto& d : doors) programs.push_back(d->process.get());
  ASSERT_TRUE(PumpAll(programs, [&] {
    for (int node = 1; node <= 3; ++node)
      if (!doors[node - 1]->AtCommandPrompt() || !IsSocket(SocketPath(bbs, node))) return false;
    return true;
  }));
  doors[1]->process->Signal(SIGKILL);
  doors[1]->process->Wait(kTimeoutMs);
  ASSERT_TRUE(IsSocket(SocketPath(bbs, 2))) << "a killed door leaves its socket";
  // One that another user's door left is not this user's to remove.
  StaleSocket(bbs, 4);
  ASSERT_EQ(lchown(SocketPath(bbs, 4).c_str(), 65534, 65534), 0);

  Watcher list(bbs, {SKORPAD_BINARY, "--nodes"});
  const auto end = list.process->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  const std::string text = PlainText(list.process->Output());
  for (int node : {1, 3}) {
    const std::string pid = std::to_string(doors[node - 1]->process->Pid());
    EXPECT_NE(text.find(std::to_string(node) + "     " + pid), std::string::npos) << text;
  }
  EXPECT_NE(text.find("Night Owl"), std::string::npos);
  EXPECT_NE(text.find("command prompt"), std::string::npos);
  EXPECT_NE(text.find("2     gone"), std::string::npos) << text;
  EXPECT_NE(text.find("node2.sock, now removed"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(SocketPath(bbs, 2)));
  EXPECT_NE(text.find("node4.sock, another user's: left in place"), std::string::npos) << text;
  EXPECT_TRUE(IsSocket(SocketPath(bbs, 4)));

  HeadlessDoor again(bbs, 2);
  ASSERT_TRUE(PumpAll({again.process.get()}, [&] { return again.AtCommandPrompt() && IsSocket(SocketPath(bbs, 2)); }));
  Watcher w(bbs, {SKORPAD_BINARY, "--watch", "2"});
  ASSERT_TRUE(
      PumpAll({again.process.get(), w.process.get()}, [&] { return w.Row(25).find(kStatusBar) != std::string::npos; }));
  // Several doors: --watch without a node lists them and asks for one.
  Watcher choose(bbs, {SKORPAD_BINARY, "--watch"});
  const auto chosen = choose.process->Wait(kTimeoutMs);
  EXPECT_EQ(chosen.exitCode, 2);
  EXPECT_NE(PlainText(choose.process->Output()).find("name the node"), std::string::npos);
}

struct PathCase {
  const char* name;
  std::vector<std::string> environment;
  std::function<void(const TempBbs&)> prepare;
  bool socketServed;
  const char* logLine;
};

class SocketPathTest : public ::testing::TestWithParam<PathCase> {};

// Where the socket is made and where it is not: the door runs on either way
// and says why in its log.
TEST_P(SocketPathTest, TheDoorRunsWithOrWithoutItsSocket) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  GetParam().prepare(bbs);
  const auto statBefore = std::filesystem::symlink_status(SocketPath(bbs, 1)).type();
  HeadlessDoor door(bbs, 1, GetParam().environment);
  ASSERT_TRUE(PumpAll({door.process.get()}, [&] { return door.AtCommandPrompt(); }));
  EXPECT_EQ(IsSocket(SocketPath(bbs, 1)), GetParam().socketServed);
  if (!GetParam().socketServed) {
    EXPECT_EQ(std::filesystem::symlink_status(SocketPath(bbs, 1)).type(), statBefore) << "left as it was";
  }
  EXPECT_NE(LogText(bbs).find(GetParam().logLine), std::string::npos) << LogText(bbs);
  door.process->Signal(SIGTERM);
  ASSERT_TRUE(door.process->Wait(kTimeoutMs).ended);
  if (GetParam().socketServed) {
    EXPECT_FALSE(std::filesystem::exists(SocketPath(bbs, 1))) << "removed at the end";
  }
}

void Nothing(const TempBbs&) {}
void RegularFile(const TempBbs& bbs) { WriteBytes(SocketPath(bbs, 1), "mine"); }
void SymbolicLink(const TempBbs& bbs) { std::filesystem::create_symlink(bbs.Root() / "elsewhere", SocketPath(bbs, 1)); }
void StaleSocketOfNode1(const TempBbs& bbs) { StaleSocket(bbs, 1); }

INSTANTIATE_TEST_SUITE_P(
    Paths, SocketPathTest,
    ::testing::Values(PathCase{"Served", {}, Nothing, true, "start:"},
                      PathCase{"StaleReplaced", {}, StaleSocketOfNode1, true, "start:"},
                      PathCase{"ConsoleEmpty", {"DOOR_CONSOLE="}, Nothing, false, "start:"},
                      PathCase{"RegularFileLeftAlone", {}, RegularFile, false, "is not a socket of this user"},
                      PathCase{"LinkLeftAlone", {}, SymbolicLink, false, "is not a socket of this user"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A second door on a node whose socket answers runs without one.
TEST_F(WatchTest, ASecondDoorOnTheNodeRunsWithoutASocket) {
  HeadlessDoor second(bbs);
  ASSERT_TRUE(PumpAll({second.process.get()}, [&] { return second.AtCommandPrompt(); }));
  EXPECT_NE(LogText(bbs).find("answers: another door runs on this node"), std::string::npos) << LogText(bbs);
  second.process->Signal(SIGTERM);
  ASSERT_TRUE(second.process->Wait(kTimeoutMs).ended);
  EXPECT_TRUE(IsSocket(SocketPath(bbs, 1))) << "the first door's socket stays";
  Watcher w(bbs);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar); }));
}

// Two doors started at once on a node whose socket a killed door left: one
// serves it (the one --nodes lists), the other logs that it has none. The
// claim itself is run many times over in the console room's tests.
TEST(NodeClaimTest, OfTwoDoorsStartedTogetherOneServesTheSocket) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  for (int round = 0; round < 3; ++round) {
    StaleSocket(bbs, 1);
    HeadlessDoor a(bbs), b(bbs);
    ASSERT_TRUE(
        PumpAll({a.process.get(), b.process.get()}, [&] { return a.AtCommandPrompt() && b.AtCommandPrompt(); }));
    Watcher list(bbs, {SKORPAD_BINARY, "--nodes"});
    ASSERT_TRUE(list.process->Wait(kTimeoutMs).ended);
    const std::string text = PlainText(list.process->Output());
    const bool aListed = text.find(" " + std::to_string(a.process->Pid()) + " ") != std::string::npos;
    const bool bListed = text.find(" " + std::to_string(b.process->Pid()) + " ") != std::string::npos;
    EXPECT_NE(aListed, bListed) << text;
    for (HeadlessDoor* door : {&a, &b}) {
      door->process->Signal(SIGTERM);
      ASSERT_TRUE(door->process->Wait(kTimeoutMs).ended);
    }
    EXPECT_FALSE(std::filesystem::exists(SocketPath(bbs, 1)));
  }
  const std::string log = LogText(bbs);
  int none = 0;
  for (std::size_t at = 0; (at = log.find("console: no socket", at)) != std::string::npos; ++at) ++none;
  EXPECT_EQ(none, 3) << log;
}

// A door killed outright: the watcher says so and exits 1.
TEST_F(WatchTest, ADoorThatVanishesIsReported) {
  Watcher w(bbs);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar); }));
  door->process->Signal(SIGKILL);
  const auto end = w.process->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 1);
  EXPECT_NE(PlainText(w.process->Output()).find("went away without an end"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The watcher's own ends: signals, a stopped door, a door that lets it go.

struct WatchSignalCase {
  const char* name;
  int signal;    // 0: a real-time signal
  int realTime;  // SIGRTMIN + this, or SIGRTMAX when negative
};

int SignalOf(const WatchSignalCase& c) {
  if (c.signal != 0) return c.signal;
  return c.realTime < 0 ? SIGRTMAX : SIGRTMIN + c.realTime;
}

class WatchSignalTest : public WatchTest, public ::testing::WithParamInterface<WatchSignalCase> {};

// Every signal that would end the watcher leaves its terminal as it was
// found: the modes (read back from the terminal), the normal screen, the
// cursor and the window title (read back from a terminal emulator), the
// meta key's mode put back; the door runs on.
TEST_P(WatchSignalTest, LeavesTheTerminalAsFound) {
  const int signal = SignalOf(GetParam());
  Watcher w(bbs);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar); }));
  ASSERT_FALSE(w.process->Modes().c_lflag & ICANON) << "the watcher's terminal is raw while it watches";
  ASSERT_TRUE(w.Screen()->AlternateScreen());
  w.process->Signal(signal);
  const auto end = w.process->Wait(kTimeoutMs);
  testing_support::ExpectEndedBySignal(end, signal);
  ExpectModes(w.process->Modes(), NewTerminalModes(), "the watcher's terminal");
  const auto screen = w.Screen();
  EXPECT_FALSE(screen->AlternateScreen());
  EXPECT_TRUE(screen->CursorVisible());
  EXPECT_EQ(screen->Title(), "") << "the title the terminal had";
  const std::string& output = w.process->Output();
  EXPECT_EQ(output.substr(output.rfind("\x1b[?1036"), 8), "\x1b[?1036r") << "the meta key's mode put back last";
  EXPECT_NE(PlainText(output).find("stopped watching node 1 on "), std::string::npos) << PlainText(output);
  EXPECT_FALSE(door->process->Ended());
}

INSTANTIATE_TEST_SUITE_P(Signals, WatchSignalTest,
                         ::testing::Values(WatchSignalCase{"Usr1", SIGUSR1, 0}, WatchSignalCase{"Usr2", SIGUSR2, 0},
                                           WatchSignalCase{"Alrm", SIGALRM, 0}, WatchSignalCase{"Pwr", SIGPWR, 0},
                                           WatchSignalCase{"Vtalrm", SIGVTALRM, 0}, WatchSignalCase{"Prof", SIGPROF, 0},
                                           WatchSignalCase{"Poll", SIGPOLL, 0}, WatchSignalCase{"Stkflt", SIGSTKFLT, 0},
                                           WatchSignalCase{"RtMin", 0, 0}, WatchSignalCase{"RtMinPlus5", 0, 5},
                                           WatchSignalCase{"RtMax", 0, -1}, WatchSignalCase{"Hup", SIGHUP, 0},
                                           WatchSignalCase{"Int", SIGINT, 0}, WatchSignalCase{"Quit", SIGQUIT, 0},
                                           WatchSignalCase{"Term", SIGTERM, 0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A stopped door reads nothing: a mebibyte of keys typed into its watcher
// is held or dropped, and Ctrl-] still leaves at once.
TEST_F(WatchTest, AStoppedDoorNeverHoldsItsWatcher) {
  Watcher w(bbs);
  ASSERT_TRUE(Pump({&w}, [&] { return WatcherShows(w, kStatusBar); }));
  door->process->Signal(SIGSTOP);
  w.process->Write(std::string(std::size_t{1} << 20, 'x'));
  w.process->Write(kCtrlBracket);
  const auto left = SteadyClock::now();
  const auto end = w.process->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_LT(SteadyClock::now() - left, std::chrono::seconds(1)) << "Ctrl-] left at once (a hang check)";
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_NE(PlainText(w.process->Output()).find("left node 1; its door runs on"), std::string::npos);
  door->process->Signal(SIGCONT);
  EXPECT_FALSE(door->process->Ended());
}

// A program that stands where a door's socket is and says what a test
// wants: each connection, once it has sent its hello, gets the answer for
// its role ('W' or 'Q') and its number among the connections.
class FakeDoor {
 public:
  using Answer = std::function<void(int fd, char role, int connection)>;
  FakeDoor(const std::filesystem::path& path, Answer answer) : answer_(std::move(answer)) {
    listener_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = AddressOf(path);
    const bool listening = bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                           listen(listener_.get(), 8) == 0;
    EXPECT_TRUE(listening);
    if (listening) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeDoor() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  FakeDoor(const FakeDoor&) = delete;
  FakeDoor& operator=(const FakeDoor&) = delete;

  static void Send(int fd, const std::string& bytes) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)sent;
  }

 private:
  void Serve() {
    for (int connection = 0; !stop_;) {
      pollfd p{listener_.get(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const host::os::UniqueFd fd(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      char hello[4] = {};
      pollfd in{fd.get(), POLLIN, 0};
      if (!fd || poll(&in, 1, kTimeoutMs) <= 0 || recv(fd.get(), hello, sizeof hello, MSG_WAITALL) != sizeof hello)
        continue;
      answer_(fd.get(), hello[3], connection++);
    }
  }

  host::os::UniqueFd listener_;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Control sequences a peer might hope to get through to a sysop's terminal:
// a new window title, a colour, a query whose answer the terminal would
// type, a clear screen.
const std::string kHostile = "\x1b]2;pwned\x07\x1b[31;1mRED\x1b[6n\x1b[2J";
const std::string kHostileShown = "?]2;pwned??[31;1mRED?[6n?[2J";

std::string HostileStatus(long pid) {
  host::watch::NodeReport report;
  report.pid = pid;
  report.caller = kHostile;
  report.line = kHostile;
  report.address = kHostile;
  report.doing = kHostile;
  return host::watch::EncodeWire(host::watch::WireType::status, host::watch::EncodeNodeReport(report));
}

// A screen whose cells hold the hostile bytes, as a door's screen may.
std::string HostileScreen() {
  pc::TextScreen screen;
  for (std::size_t i = 0; i < kHostile.size(); ++i) screen.cells[0][i] = {static_cast<std::uint8_t>(kHostile[i]), 7};
  return host::watch::EncodeWire(host::watch::WireType::screen, host::watch::EncodeScreen(screen, nullptr));
}

bool HasHostileBytes(const std::string& output) {
  const std::vector<std::string> raw = {"\x1b]2;pwned", "\x1b[31;1mRED", "\x1b[6n"};
  return std::ranges::any_of(raw, [&](const std::string& bytes) { return output.find(bytes) != std::string::npos; });
}

// Text from a socket's far side in every field it has: --nodes, a watcher
// and a refused watcher show every control character as "?".
TEST(WatchPeerTest, NothingRawFromAPeerReachesTheTerminal) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  const FakeDoor fake(SocketPath(bbs, 7), [](int fd, char role, int connection) {
    if (role == 'Q') return FakeDoor::Send(fd, HostileStatus(4242));
    if (connection == 2) return FakeDoor::Send(fd, "skorpad: go away " + kHostile + "\n");
    FakeDoor::Send(fd, HostileStatus(4242) + HostileScreen() +
                           host::watch::EncodeWire(host::watch::WireType::end, "the door ended: " + kHostile));
  });
  Watcher list(bbs, {SKORPAD_BINARY, "--nodes"});
  ASSERT_TRUE(list.process->Wait(kTimeoutMs).ended);
  const std::string listed = list.process->Output();
  EXPECT_EQ(listed.find_first_of("\x1b\x07"), std::string::npos) << PlainText(listed);
  EXPECT_NE(listed.find(kHostileShown), std::string::npos) << listed;

  Watcher watcher(bbs, {SKORPAD_BINARY, "--watch", "7"});
  const auto watched = watcher.process->Wait(kTimeoutMs);
  ASSERT_TRUE(watched.ended);
  EXPECT_EQ(watched.exitCode, 0);
  EXPECT_FALSE(HasHostileBytes(watcher.process->Output()));
  EXPECT_NE(watcher.process->Output().find("the door ended: " + kHostileShown), std::string::npos)
      << PlainText(watcher.process->Output());
  EXPECT_EQ(watcher.Screen()->Title(), "");

  Watcher refused(bbs, {SKORPAD_BINARY, "--watch", "7"});
  const auto refusal = refused.process->Wait(kTimeoutMs);
  EXPECT_EQ(refusal.exitCode, 1);
  EXPECT_EQ(refused.process->Output().find_first_of("\x1b\x07"), std::string::npos) << refused.process->Output();
  EXPECT_NE(refused.process->Output().find("skorpad: go away " + kHostileShown), std::string::npos);

  // For scripts the same, each text one JSON string that reads back as shown.
  const std::string json = bbs.Root() / "nodes.json";
  ASSERT_EQ(std::system(("cd '" + bbs.Root().string() + "' && " SKORPAD_BINARY " --nodes --json > nodes.json").c_str()),
            0);
  EXPECT_EQ(ReadBytes(json).find_first_of("\x1b\x07"), std::string::npos) << ReadBytes(json);
  const std::string read =
      "python3 -c 'import json, sys; o = json.load(open(sys.argv[1]))[0]; "
      "print(o[\"caller\"] == o[\"line\"] == o[\"address\"] == o[\"doing\"] == sys.argv[2])' " +
      json + " '" + kHostileShown + "' > read.txt";
  ASSERT_EQ(std::system(("cd '" + bbs.Root().string() + "' && " + read).c_str()), 0);
  EXPECT_EQ(ReadBytes(bbs.Root() / "read.txt"), "True\n") << ReadBytes(json);
}

// A peer that answers a byte every 1.5 seconds: --nodes gives up on it at
// its deadline for the node (2 seconds) instead of waiting afresh for
// every byte.
TEST(WatchPeerTest, ASlowPeerHoldsTheListingOnlyUntilItsDeadline) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  const FakeDoor fake(SocketPath(bbs, 7), [](int fd, char, int) {
    for (const char byte : HostileStatus(4242)) {
      FakeDoor::Send(fd, std::string(1, byte));
      pollfd gone{fd, POLLRDHUP, 0};
      if (poll(&gone, 1, 1500) > 0) return;
    }
  });
  const auto started = SteadyClock::now();
  Watcher list(bbs, {SKORPAD_BINARY, "--nodes"});
  const auto end = list.process->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_LT(SteadyClock::now() - started, std::chrono::seconds(5)) << "one deadline for the node (a hang check)";
  EXPECT_NE(PlainText(list.process->Output()).find("7     the door does not answer"), std::string::npos)
      << PlainText(list.process->Output());
}

// A door that closes a watch without an end while it runs on (it let a
// watcher go that read nothing): the watcher says so and exits 3. One that
// is gone by the time the watcher asks: "went away", exit 1.
TEST(WatchPeerTest, AWatchTheDoorLetGoSaysSo) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  pc::TextScreen blank;
  const std::string snapshot =
      host::watch::EncodeWire(host::watch::WireType::screen, host::watch::EncodeScreen(blank, nullptr));
  std::atomic<long> answeringPid{4242};
  const FakeDoor fake(SocketPath(bbs, 7), [&](int fd, char role, int) {
    host::watch::NodeReport report;
    report.pid = role == 'W' ? 4242 : answeringPid.load();
    const std::string status =
        host::watch::EncodeWire(host::watch::WireType::status, host::watch::EncodeNodeReport(report));
    FakeDoor::Send(fd, role == 'W' ? status + snapshot : status);
  });
  Watcher dropped(bbs, {SKORPAD_BINARY, "--watch", "7"});
  const auto end = dropped.process->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 3);
  EXPECT_NE(PlainText(dropped.process->Output()).find("let this watch go"), std::string::npos)
      << PlainText(dropped.process->Output());

  answeringPid = 4343;  // another door came on the node: this one went away
  Watcher gone(bbs, {SKORPAD_BINARY, "--watch", "7"});
  const auto goneEnd = gone.process->Wait(kTimeoutMs);
  EXPECT_EQ(goneEnd.exitCode, 1);
  EXPECT_NE(PlainText(gone.process->Output()).find("went away without an end"), std::string::npos);
}

}  // namespace
