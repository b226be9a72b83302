// Managing nodes from the shell without taking them over: the node list for
// scripts, a watcher that only looks, hang-up and kick as the sysop's keys
// do them, the chat started, a follow that waits for the node's calls, and
// the watcher's terminal left with the title it had.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/os/unique_fd.h"
#include "host/watch/watch_wire.h"
#include "support/bbs_session.h"
#include "support/file_bytes.h"
#include "support/loopback_listener.h"
#include "support/plain_text.h"
#include "support/pty_process.h"
#include "support/vterm_screen.h"
#include "support/watch_fixture.h"

namespace {

using namespace testing_support::typed;
using namespace testing_support;
using namespace watch_fixture;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

const std::string kStatusBar = "[user] Night Owl";
const std::string kShellTitle = "the sysop's shell";

// What a program prints on standard output, run in the directory.
std::string OutputOf(const std::filesystem::path& directory, const std::string& command) {
  const std::string line = "cd '" + directory.string() + "' && " + command;
  FILE* program = popen(line.c_str(), "r");
  if (program == nullptr) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, program)) > 0;) text.append(buffer, n);
  pclose(program);
  return text;
}

// Reads python3's json module gives of --nodes --json, a line per node:
// "node line address watchers spies caller|doing|user pid", after checking
// that every object has exactly the documented keys and a since with an
// offset.
constexpr char kJsonReader[] = R"(import datetime, json, sys
keys = {"node", "pid", "user", "caller", "line", "address", "since", "online_minutes", "minutes_left",
        "idle_minutes", "doing", "watchers", "spies"}
for o in json.load(open(sys.argv[1])):
    assert set(o) == keys, sorted(o)
    assert datetime.datetime.fromisoformat(o["since"]).utcoffset() is not None, o["since"]
    assert o["minutes_left"] == 59 and o["online_minutes"] == 0 and o["idle_minutes"] == 0, o
    print(o["node"], o["line"], o["address"] or "-", o["watchers"], o["spies"],
          o["caller"] + "|" + o["doing"] + "|" + o["user"], o["pid"])
)";

// The door's bytes to the caller over a socket, taken as they come.
std::string TakeBytes(int fd, int timeoutMs) {
  std::string bytes;
  pollfd p{fd, POLLIN, 0};
  char buffer[4096];
  while (poll(&p, 1, timeoutMs) > 0) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    timeoutMs = 50;
  }
  return bytes;
}

// A pty line and a socket line: each door listed with every key, the
// socket's far end with its port, the watcher that only looks counted, and
// a socket whose door is gone left out.
TEST(NodeListTest, TheJsonListParsesWithEveryKeyForASocketAndAPtyLine) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  testing_support::LoopbackListener bbsListening;
  ASSERT_NE(bbsListening.Port(), 0);
  HeadlessDoor ptyDoor(bbs);
  WriteNodeDoorSys(bbs, 2);
  HeadlessDoor socketDoor(bbs, 2, {"DOOR_COM1=" + bbsListening.Setting()});
  const host::os::UniqueFd caller(bbsListening.Accept(kTimeoutMs));
  ASSERT_TRUE(caller.valid());
  std::string callerBytes;
  ASSERT_TRUE(PumpAll({ptyDoor.process.get(), socketDoor.process.get()}, [&] {
    callerBytes += TakeBytes(caller.get(), 2);
    return ptyDoor.AtCommandPrompt() && callerBytes.find(" of ") != std::string::npos && IsSocket(SocketPath(bbs, 2));
  }));
  StaleSocket(bbs, 3);
  Watcher spy(bbs, {SKORPAD_BINARY, "--spy", "1"});
  ASSERT_TRUE(PumpAll({ptyDoor.process.get(), spy.process.get()},
                      [&] { return spy.Row(25).find(kStatusBar) != std::string::npos; }));

  WriteBytes(bbs.Root() / "nodes.json", OutputOf(bbs.Root(), std::string(SKORPAD_BINARY) + " --nodes --json"));
  WriteBytes(bbs.Root() / "read.py", kJsonReader);
  const std::string read = OutputOf(bbs.Root(), "python3 read.py nodes.json 2>&1");
  const std::string user = OutputOf(bbs.Root(), "id -un");
  const std::string shared = "Night Owl|command prompt|" + user.substr(0, user.find('\n')) + " ";
  EXPECT_EQ(read, "1 pty - 1 1 " + shared + std::to_string(ptyDoor.process->Pid()) + "\n" +
                      "2 socket 127.0.0.1:" + std::to_string(bbsListening.Port()) + " 0 0 " + shared +
                      std::to_string(socketDoor.process->Pid()) + "\n")
      << ReadBytes(bbs.Root() / "nodes.json");
  EXPECT_FALSE(std::filesystem::exists(SocketPath(bbs, 3))) << "the gone door's socket is removed";

  // For people: the same, in columns.
  const std::string table = OutputOf(bbs.Root(), std::string(SKORPAD_BINARY) + " --nodes");
  EXPECT_NE(table.find("socket 127.0.0.1:" + std::to_string(bbsListening.Port())), std::string::npos) << table;
  EXPECT_NE(table.find("1 (1 read-only)"), std::string::npos) << table;
}

TEST(NodeListTest, NoDoorIsAnEmptyArray) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  EXPECT_EQ(OutputOf(bbs.Root(), std::string(SKORPAD_BINARY) + " --nodes --json"), "[]\n");
}

struct RefusedCase {
  const char* arguments;
  const char* line;
};

// The watch client's options that do not go together: the line on standard
// error and exit code 2, before any door is asked.
TEST(NodeCommandLineTest, OptionsThatDoNotGoTogetherAreRefused) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  for (const RefusedCase& c :
       {RefusedCase{"--json", "name what to do: --watch"}, RefusedCase{"--watch 1 --json", "--json goes with --nodes"},
        RefusedCase{"--nodes --follow", "--follow goes with --watch or --spy"},
        RefusedCase{"--chat 1 --read-only", "--read-only goes with --watch"},
        RefusedCase{"--watch --follow", "--watch needs the node: skorpad --watch N"},
        RefusedCase{"--nodes --watch 1", "one of --watch, --spy, --chat, --nodes"},
        RefusedCase{"--hangup 1 2", "unexpected argument '2'"}}) {
    const std::string output =
        OutputOf(bbs.Root(), std::string(SKORPAD_BINARY) + " " + c.arguments + " 2>&1; echo \"exit $?\"");
    EXPECT_TRUE(output.starts_with("skorpad: ") && output.ends_with("\nexit 2\n")) << c.arguments << ": " << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << "one line: " << output;
    EXPECT_NE(output.find(c.line), std::string::npos) << c.arguments << ": " << output;
  }
}

// Every node command with a console directory it cannot use says so on
// standard error and ends with exit code 2, the follow too, before it
// waits for anything.
TEST(NodeCommandLineTest, AConsoleDirectoryThatCannotBeUsedIsSaidSo) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  const std::string missing = (bbs.Root() / "missing").string();
  for (const char* arguments : {"--nodes", "--nodes --json", "--watch 1", "--watch 1 --follow", "--spy 1", "--chat 1",
                                "--hangup 1", "--kick 1"}) {
    for (const auto& [setting, said] :
         {std::pair<std::string, std::string>{
              "DOOR_CONSOLE=" + missing,
              "the console directory " + missing + " cannot be read: No such file or directory"},
          {"DOOR_CONSOLE=", "DOOR_CONSOLE is empty"}}) {
      const std::string output = OutputOf(bbs.Root(), "env " + setting + " timeout 10 " + SKORPAD_BINARY + " " +
                                                          arguments + " </dev/null 2>&1; echo \"exit $?\"");
      EXPECT_TRUE(output.starts_with("skorpad: ") && output.ends_with("\nexit 2\n"))
          << setting << " " << arguments << ": " << output;
      EXPECT_NE(output.find(said), std::string::npos) << setting << " " << arguments << ": " << output;
    }
  }
}

// A door told to take a free node that has no console directory to claim
// one in, or given a DOOR_NODE it does not know, ends with exit code 5 and
// says why, on its reports and in the log.
TEST(DoorNodeTest, ANodeThatCannotBeChosenEndsTheRunWithFive) {
  for (const auto& [setting, said] :
       {std::pair<std::string, std::string>{"DOOR_NODE=auto DOOR_CONSOLE=", "no free node for DOOR_NODE=auto"},
        {"DOOR_NODE=auto DOOR_CONSOLE=missing", "no free node for DOOR_NODE=auto"},
        {"DOOR_NODE=sometimes", "unknown DOOR_NODE value sometimes"}}) {
    TempBbs bbs;
    ASSERT_TRUE(bbs.Ready());
    const std::string output =
        OutputOf(bbs.Root(), "env " + setting + " DOOR_COM1=stdio DOOR_LOG=door.log timeout 10 " + SKORPAD_BINARY +
                                 " /PNODE1 </dev/null 2>&1 >/dev/null; echo \"exit $?\"");
    EXPECT_TRUE(output.ends_with("\nexit 5\n")) << setting << ": " << output;
    EXPECT_NE(output.find(said), std::string::npos) << setting << ": " << output;
    EXPECT_NE(LogText(bbs).find("end: " + said), std::string::npos) << setting << ": " << LogText(bbs);
  }
}

// DOOR_NODE=auto for a user outside the group of a console directory made
// as the package makes /run/skorpad (mode 2770): the run ends with exit code
// 5, its log naming the directory and why, and --check says so with the
// remedy, the group to put the door's user in.
TEST(DoorNodeTest, AConsoleDirectoryOfAGroupTheDoorIsNotInEndsTheRunWithFive) {
  ASSERT_EQ(geteuid(), 0u) << "this test runs the door as another user, which needs root";
  ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv (util-linux) is needed";
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  using std::filesystem::perms;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bbs.Root()))
    std::filesystem::permissions(entry.path(), perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(bbs.Root(), perms::all, std::filesystem::perm_options::add);
  const std::filesystem::path run = bbs.Root() / "run";
  ASSERT_TRUE(std::filesystem::create_directory(run));
  ASSERT_EQ(chown(run.c_str(), 0, 4711), 0);
  ASSERT_EQ(chmod(run.c_str(), 02770), 0);
  const std::string door = "env DOOR_NODE=auto DOOR_CONSOLE=" + run.string() +
                           " DOOR_COM1=stdio DOOR_LOG=door.log setpriv --reuid 4712 --regid 4712 --clear-groups " +
                           "timeout 10 " + SKORPAD_BINARY;
  const std::string why = "no socket can be made in the console directory " + run.string() + ": Permission denied";

  const std::string output = OutputOf(bbs.Root(), door + " /PNODE1 </dev/null >/dev/null 2>&1; echo \"exit $?\"");
  EXPECT_EQ(output, "exit 5\n");
  EXPECT_NE(LogText(bbs).find("end: no free node for DOOR_NODE=auto: " + why + ", exit code 5"), std::string::npos)
      << LogText(bbs);

  const std::string check = OutputOf(bbs.Root(), door + " --check /PNODE1 </dev/null 2>&1; echo \"exit $?\"");
  EXPECT_NE(check.find("no free node for DOOR_NODE=auto: " + why +
                       "; put the door's user, uid 4712, in group 4711, which may write " + run.string() +
                       ", or set DOOR_CONSOLE to a directory that user may write (exit code 5)"),
            std::string::npos)
      << check;
  EXPECT_TRUE(check.ends_with("result: the run would end with exit code 5\nexit 5\n")) << check;
}

class NodeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bbs.Ready());
    StartDoor();
  }
  void StartDoor() {
    door = std::make_unique<HeadlessDoor>(bbs);
    ASSERT_TRUE(PumpAll({door->process.get()}, [&] { return door->AtCommandPrompt() && IsSocket(SocketPath(bbs, 1)); }))
        << PlainText(door->process->Output());
  }
  bool Shows(const Watcher& w, const std::string& text, int row = 25) {
    return PumpAll({door->process.get(), w.process.get()}, [&] { return w.Row(row).find(text) != std::string::npos; });
  }
  testing_support::ProcessEnd DoorEnd() { return door->process->Wait(kTimeoutMs); }
  // Reads both for a while, whatever comes.
  void Idle(const std::vector<PtyProcess*>& programs, int ms) {
    PumpAll(
        programs, [] { return false; }, ms);
  }

  TempBbs bbs;
  std::unique_ptr<HeadlessDoor> door;
};

// A watcher that only looks: whatever it types, the door opens no field,
// sends the caller nothing and changes nothing in STAKKA.DAT; the door
// ignores the keys of such a connection itself, also when a program sends
// them past the watch client.
TEST_F(NodeCommandTest, AReadOnlyWatchersKeysChangeNothing) {
  const std::string scores = bbs.ScoreBytes();
  Watcher spy(bbs, {SKORPAD_BINARY, "--watch", "1", "--read-only"});
  ASSERT_TRUE(Shows(spy, kStatusBar));
  EXPECT_NE(spy.Screen()->Title().find("(read-only)"), std::string::npos);
  const std::size_t callerBefore = door->process->Output().size();
  spy.process->Write("b" + kClearField + "777\r" + kAltC + "d1\r" + kAltK + "=y\r" + kAltH);
  Idle({door->process.get(), spy.process.get()}, 600);

  const host::os::UniqueFd raw(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = AddressOf(SocketPath(bbs, 1));
  ASSERT_EQ(connect(raw.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string sent = host::watch::EncodeWire(host::watch::WireType::hello, "S") +
                           host::watch::EncodeWire(host::watch::WireType::keys, "c") +
                           host::watch::EncodeWire(host::watch::WireType::keys, std::string("\0\x25", 2));
  ASSERT_EQ(send(raw.get(), sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
  Idle({door->process.get(), spy.process.get()}, 600);

  EXPECT_EQ(door->process->Output().size(), callerBefore) << PlainText(door->process->Output().substr(callerBefore));
  EXPECT_FALSE(door->process->Ended());
  EXPECT_EQ(bbs.ScoreBytes(), scores);
  EXPECT_NE(spy.Row(4).find("1 of 28"), std::string::npos) << "no record stepped to: " << spy.Row(4);
  spy.process->Write(kCtrlBracket);
  const auto end = spy.process->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_NE(LogText(bbs).find("console: a watcher came (read-only)"), std::string::npos) << LogText(bbs);
}

struct CommandCase {
  const char* name;
  const char* option;
  std::string keys;  // the sysop's key that ends the door the same way
  int exitCode;
  const char* logged;
  const char* endLine;
};

class NodeEndTest : public NodeCommandTest, public ::testing::WithParamInterface<CommandCase> {};

// --hangup and --kick end the door as Alt-H and Alt-K typed at a watcher
// do: the caller gets the same bytes, the door the same exit code, and the
// log names the user who gave the command.
TEST_P(NodeEndTest, TheCommandEndsTheDoorAsTheSysopsKeyDoes) {
  const CommandCase& c = GetParam();
  std::size_t before = door->process->Output().size();
  {
    Watcher w(bbs);
    ASSERT_TRUE(Shows(w, kStatusBar));
    w.process->Write(c.keys);
    ASSERT_TRUE(w.process->Wait(kTimeoutMs).ended);
  }
  const auto byKey = DoorEnd();
  ASSERT_TRUE(byKey.ended);
  EXPECT_EQ(byKey.exitCode, c.exitCode);
  const std::string keyBytes = door->process->Output().substr(before);

  StartDoor();
  before = door->process->Output().size();
  Watcher command(bbs, {SKORPAD_BINARY, c.option, "1"});
  const auto commandEnd = command.process->Wait(kTimeoutMs);
  ASSERT_TRUE(commandEnd.ended);
  EXPECT_EQ(commandEnd.exitCode, 0);
  EXPECT_NE(PlainText(command.process->Output()).find(std::string("node 1: ") + c.endLine), std::string::npos)
      << PlainText(command.process->Output());
  const auto byCommand = DoorEnd();
  ASSERT_TRUE(byCommand.ended);
  EXPECT_EQ(byCommand.exitCode, c.exitCode);
  EXPECT_EQ(door->process->Output().substr(before), keyBytes) << "the caller's bytes";
  EXPECT_NE(LogText(bbs).find("console: uid " + std::to_string(getuid())), std::string::npos) << LogText(bbs);
  EXPECT_NE(LogText(bbs).find(std::string(c.logged) + " from the shell"), std::string::npos) << LogText(bbs);
}

INSTANTIATE_TEST_SUITE_P(Commands, NodeEndTest,
                         ::testing::Values(CommandCase{"HangUp", "--hangup", kAltH, 0, "hangs up",
                                                       "the door ended: the sysop hung up, exit code 0"},
                                           CommandCase{"Kick", "--kick", kAltK, 69, "sends the caller back",
                                                       "the door ended: the sysop sent the caller back, exit code 69"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(NodeCommandTest, ChatOpensTheWatchWithTheChatStarted) {
  Watcher w(bbs, {SKORPAD_BINARY, "--chat", "1"});
  ASSERT_TRUE(PumpAll({door->process.get(), w.process.get()},
                      [&] { return PlainText(door->process->Output()).find(kChatOpened) != std::string::npos; }));
  w.process->Write("from the sysop");
  ASSERT_TRUE(PumpAll({door->process.get(), w.process.get()},
                      [&] { return PlainText(door->process->Output()).find("from the sysop") != std::string::npos; }));
  // Another --chat joins the running chat instead of ending it.
  Watcher second(bbs, {SKORPAD_BINARY, "--chat", "1"});
  ASSERT_TRUE(Shows(second, kStatusBar));
  Idle({door->process.get(), w.process.get(), second.process.get()}, 400);
  EXPECT_EQ(PlainText(door->process->Output()).find(kChatClosed), std::string::npos);
}

// The last watcher that types leaving a chat on a door without a terminal
// of its own ends the chat as its Alt-C would: the caller gets the same
// bytes and is back at the editor, whose commands work on; a spy that stays
// changes nothing.
TEST_F(NodeCommandTest, TheChatEndsWhenTheLastWatcherThatTypesLeaves) {
  const auto editorScreen = door->CallerScreen();
  const auto backAtTheEditor = [&] {
    return testing_support::DifferencesFromScreen(*door->CallerScreen(), testing_support::ScreenOf(*editorScreen));
  };
  Watcher spy(bbs, {SKORPAD_BINARY, "--spy", "1"});
  ASSERT_TRUE(Shows(spy, kStatusBar));
  const auto chatBytes = [&](const std::string& leaving) {
    const std::size_t before = door->process->Output().size();
    Watcher w(bbs, {SKORPAD_BINARY, "--chat", "1"});
    EXPECT_TRUE(PumpAll({door->process.get(), w.process.get(), spy.process.get()}, [&] {
      return PlainText(door->process->Output().substr(before)).find(kChatOpened) != std::string::npos;
    }));
    w.process->Write("bye" + leaving);
    EXPECT_TRUE(PumpAll({door->process.get(), w.process.get(), spy.process.get()}, [&] {
      return PlainText(door->process->Output().substr(before)).find(kChatClosed) != std::string::npos &&
             backAtTheEditor().empty();
    })) << backAtTheEditor();
    w.process->Write(kCtrlBracket);
    const auto end = w.process->Wait(kTimeoutMs);
    EXPECT_TRUE(end.ended && end.exitCode == 0) << PlainText(w.process->Output());
    return door->process->Output().substr(before);
  };
  const std::string byAltC = chatBytes(kAltC);
  const std::string byLeaving = chatBytes(kCtrlBracket);
  EXPECT_EQ(byLeaving, byAltC);
  EXPECT_NE(LogText(bbs).find("chat: nobody is left who can type at the console"), std::string::npos) << LogText(bbs);

  door->process->Write("]");
  EXPECT_TRUE(PumpAll({door->process.get(), spy.process.get()},
                      [&] { return door->CallerScreen()->RowText(4).find("2 of 28") != std::string::npos; }));
  EXPECT_FALSE(door->process->Ended());
}

// A door with a terminal of its own keeps the chat a watcher left: the
// sysop there ends it.
TEST(NodeChatTest, ADoorWithItsOwnTerminalKeepsTheChatAWatcherLeaves) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  CallerLine caller;
  DoorRun run(bbs, &caller);
  ASSERT_TRUE(run.Pump([&] { return run.BothShow(2, "command:", 22, 2) && IsSocket(SocketPath(bbs, 1)); }));
  Watcher w(bbs, {SKORPAD_BINARY, "--chat", "1"});
  const auto pump = [&](const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    return run.Pump([&] { return (w.process->ReadFor(1), done()); }, timeoutMs);
  };
  ASSERT_TRUE(pump([&] { return PlainText(caller.Received()).find(kChatOpened) != std::string::npos; }));
  w.process->Write(kCtrlBracket);
  ASSERT_TRUE(w.process->Wait(kTimeoutMs).ended);
  pump([] { return false; }, 400);
  EXPECT_EQ(PlainText(caller.Received()).find(kChatClosed), std::string::npos);
  run.Sysop().Write("still here");
  EXPECT_TRUE(pump([&] { return PlainText(caller.Received()).find("still here") != std::string::npos; }));
  run.Sysop().Write(kAltC);
  EXPECT_TRUE(pump([&] { return PlainText(caller.Received()).find(kChatClosed) != std::string::npos; }));
}

// --follow waits for a door that starts after it, watches it, and after its
// end waits for the next call on the node; Ctrl-] ends the follow.
TEST(NodeFollowTest, FollowPicksUpTheNodesCallsOneAfterAnother) {
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  Watcher follow(bbs, {SKORPAD_BINARY, "--watch", "1", "--follow"});
  ASSERT_TRUE(PumpAll({follow.process.get()}, [&] {
    return follow.Row(1).find("waiting for node 1 to come up") != std::string::npos;
  })) << follow.Row(1);
  for (int call = 1; call <= 2; ++call) {
    HeadlessDoor door(bbs);
    ASSERT_TRUE(PumpAll({door.process.get(), follow.process.get()},
                        [&] {
                          return door.AtCommandPrompt() && follow.Row(25).find(kStatusBar) != std::string::npos &&
                                 follow.Row(2).find("waiting") == std::string::npos;
                        }))
        << "call " << call << ": " << follow.Row(2);
    if (call == 2) {
      follow.process->Write(kCtrlBracket);
      const auto end = follow.process->Wait(kTimeoutMs);
      ASSERT_TRUE(end.ended);
      EXPECT_EQ(end.exitCode, 0);
      EXPECT_NE(PlainText(follow.process->Output()).find("left node 1; its door runs on"), std::string::npos)
          << PlainText(follow.process->Output());
      EXPECT_FALSE(door.process->Ended());
      return;
    }
    door.process->Write("\x1b");
    ASSERT_TRUE(door.process->Wait(kTimeoutMs).ended);
    ASSERT_TRUE(PumpAll({follow.process.get()}, [&] {
      return follow.Row(2).find("waiting for the next call") != std::string::npos;
    })) << follow.Row(2);
    EXPECT_NE(follow.Row(1).find("the door ended: the editor was left with ESC"), std::string::npos) << follow.Row(1);
  }
}

struct TitleCase {
  const char* name;
  bool follow;
  int end;  // 0: Ctrl-], 1: the door's end, 2: SIGTERM
};

class WatcherTitleTest : public NodeCommandTest, public ::testing::WithParamInterface<TitleCase> {};

// The terminal's own title comes back from xterm's title stack at every end
// of a watch, read back through a terminal emulator that had it set.
TEST_P(WatcherTitleTest, TheTitleIsPutBack) {
  const TitleCase& c = GetParam();
  std::vector<std::string> argv{SKORPAD_BINARY, "--watch", "1"};
  if (c.follow) argv.push_back("--follow");
  Watcher w(bbs, argv);
  const auto title = [&] {
    VtermScreen screen;
    screen.Feed("\x1b]2;" + kShellTitle + "\x07" + w.process->Output());
    return screen.Title();
  };
  ASSERT_TRUE(Shows(w, kStatusBar));
  EXPECT_NE(title().find("Ctrl-] leaves"), std::string::npos) << title();
  if (c.end == 0) w.process->Write(kCtrlBracket);
  if (c.end == 1) door->process->Write("\x1b");
  if (c.end == 2) w.process->Signal(SIGTERM);
  if (c.follow && c.end == 1) {
    ASSERT_TRUE(PumpAll({w.process.get()}, [&] { return title().find("waiting for node 1") != std::string::npos; }));
    w.process->Write(kCtrlBracket);
  }
  ASSERT_TRUE(w.process->Wait(kTimeoutMs).ended);
  EXPECT_EQ(title(), kShellTitle);
}

INSTANTIATE_TEST_SUITE_P(Ends, WatcherTitleTest,
                         ::testing::Values(TitleCase{"CtrlBracket", false, 0}, TitleCase{"DoorEnd", false, 1},
                                           TitleCase{"Sigterm", false, 2}, TitleCase{"FollowDoorEnd", true, 1},
                                           TitleCase{"FollowSigterm", true, 2}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
