// The door under a Linux BBS of today: a stdio door on a pseudo-terminal and
// on sockets, handed-over terminals in raw mode, DOOR32.SYS, a caller whose
// terminal speaks UTF-8, the door log, a file that stays locked, long Linux
// drop paths and COM10, telnet options refused, and serial speeds the
// line-settings byte cannot carry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/bbs_fixture.h"
#include "support/editor_picture.h"

namespace {

using namespace bbs_fixture;
using testing_support::CallerKind;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

constexpr int kTimeoutMs = 10000;

bool AtCommandPrompt(const std::string& bytes) {
  return bytes.ends_with("\x1b[2;22H") && bytes.find(" of ") != std::string::npos;
}

// ---------------------------------------------------------------------------
// A file still locked after its retries.

struct LockCase {
  const char* lockedFile;
  const char* report;
};

struct LockedRun {
  bool locked = false;
  int status = -1;
  std::string output;
};

// The door run headless at the local console (/L, the name from standard
// input) while this process holds an exclusive lock on the file.
LockedRun RunWithFileLocked(const LockCase& c) {
  LockedRun run;
  TempBbs bbs;
  const int locked = open((bbs.Root() / c.lockedFile).c_str(), O_RDWR | O_CLOEXEC);
  run.locked = locked >= 0 && flock(locked, LOCK_EX) == 0;
  WriteBytes(bbs.Root() / "name.txt", "Jane Sysop\n");
  const std::string command = "cd '" + bbs.Root().string() + "' && DOOR_LOG=door.log timeout 60 '" SKORPAD_BINARY
                              "' /L <name.txt >stdout.txt 2>stderr.txt";
  run.status = std::system(command.c_str());
  if (locked >= 0) close(locked);
  run.output = ReadBytes(bbs.Root() / "stdout.txt");
  return run;
}

TEST(LockedFileTest, EndsWithExitCodeThreeAndALocalReport) {
  const LockCase cases[] = {{"SKORPAD.CFG", "Error accessing file!"},
                            {"DATA/STAKKA.DAT", "Fatal I/O error opening STAKKA.DAT!"}};
  LockedRun runs[2];
  std::thread first([&] { runs[0] = RunWithFileLocked(cases[0]); });
  std::thread second([&] { runs[1] = RunWithFileLocked(cases[1]); });
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].lockedFile);
    const LockedRun& run = runs[i];
    ASSERT_TRUE(run.locked);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 3);
    EXPECT_NE(run.output.find(cases[i].report), std::string::npos) << run.output;
  }
}

// ---------------------------------------------------------------------------
// DOOR32.SYS.

const std::string kDoor32Config = "4\r\nNODE1\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\nDATA\r\n";

std::string Door32Sys(int commType, int handle) {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nMystic BBS 1.12\r\n7\r\nAnn Example\r\nNight Owl\r\n100\r\n42\r\n1\r\n3\r\n";
}

struct Door32Case {
  const char* name;
  int commType;
};

class Door32Test : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32Test, TheCallerAndTheLineComeFromTheFile) {
  const Door32Case& c = GetParam();
  TempBbs bbs;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", kDoor32Config);
  std::filesystem::remove(bbs.Root() / "NODE1" / "DOOR.SYS");
  testing_support::CallerLine caller(CallerKind::telnet);
  const int handle = caller.InheritedFds().at(0).first;
  WriteBytes(bbs.Root() / "NODE1" / "door32.sys", Door32Sys(c.commType, handle));
  PtyOptions options;
  options.argv = {SKORPAD_BINARY};
  options.workingDirectory = bbs.Root().string();
  if (c.commType != 0) options.inheritedFds = caller.InheritedFds();
  PtyProcess console(options);
  const auto localScreen = [&] {
    auto screen = std::make_unique<VtermScreen>();
    screen->Feed(console.Output());
    return screen;
  };
  auto pump = [&](const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!done() && SteadyClock::now() < deadline) {
      console.ReadFor(5);
      caller.Drain(5);
    }
    return done();
  };
  ASSERT_TRUE(pump([&] { return localScreen()->RowText(4).find("1 of 28") != std::string::npos; }))
      << console.Output();
  ASSERT_TRUE(pump([&] {
    const std::string status = localScreen()->RowText(25);
    return status.find("Ann Example") != std::string::npos && status.find("42") != std::string::npos;
  })) << localScreen()->RowText(25);
  if (c.commType == 2) {
    ASSERT_TRUE(pump([&] { return AtCommandPrompt(caller.Shown()); }));
    caller.Type("]");
    ASSERT_TRUE(pump([&] { return PlainText(caller.Shown()).find("2 of 28") != std::string::npos; }));
    caller.Type("\x1b");
  } else {
    EXPECT_TRUE(caller.Received().empty()) << "a local run opens no line";
    console.Write("\x1b");
  }
  const auto end = console.Wait(kTimeoutMs);
  EXPECT_EQ(end.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(CommTypes, Door32Test,
                         ::testing::Values(Door32Case{"Local", 0}, Door32Case{"Telnet", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A Linux drop path of 200 characters, and COM10.

struct DropPathCase {
  const char* name;
  bool onTheCommandLine;
};

class LongDropPathTest : public ::testing::TestWithParam<DropPathCase> {};

TEST_P(LongDropPathTest, IsKeptWholeAndComTenIsTheTenthPort) {
  TempBbs bbs;
  std::string directory = (bbs.Root() / "nodes" / "node-one").string();
  directory += "/" + std::string(200 - directory.size() - 1, 'd');
  ASSERT_EQ(directory.size(), 200u);
  std::filesystem::create_directories(directory);
  std::string doorSys = testing_support::kCallerDoorSys;
  doorSys.replace(0, 5, "COM10:");
  WriteBytes(std::filesystem::path(directory) / "DOOR.SYS", doorSys);
  std::filesystem::remove(bbs.Root() / "NODE1" / "DOOR.SYS");
  const std::string line2 = GetParam().onTheCommandLine ? "NODE1" : directory;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", "3\r\n" + line2 + "\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\nDATA\r\n");
  testing_support::CallerLine caller(CallerKind::telnet);
  PtyOptions options;
  options.argv = {SKORPAD_BINARY};
  if (GetParam().onTheCommandLine) options.argv.push_back("/P" + directory);
  options.workingDirectory = bbs.Root().string();
  options.environment = {"DOOR_COM10=" + caller.DoorSetting(), "DOOR_COM1=/no-such-line", "DOOR_LOG="};
  options.inheritedFds = caller.InheritedFds();
  PtyProcess console(options);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!AtCommandPrompt(caller.Shown()) && !console.Ended() && SteadyClock::now() < deadline) {
    console.ReadFor(5);
    caller.Drain(5);
  }
  ASSERT_TRUE(AtCommandPrompt(caller.Shown())) << PlainText(console.Output());
  caller.Type("\x1b");
  EXPECT_EQ(console.Wait(kTimeoutMs).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Where, LongDropPathTest,
                         ::testing::Values(DropPathCase{"ConfigurationLineTwo", false},
                                           DropPathCase{"CommandLine", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
