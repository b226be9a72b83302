// The door kit's example, Guess the Number, run as a BBS runs a door: the
// caller on a socket line (telnet), the sysop's console on a terminal, and a
// watcher (`skorpad --watch`) on the node's console socket. The door is the
// one built here, or another given in SKORPAD_GUESS_DOOR (CI: the one built
// against an installed kit), and so is the watcher (SKORPAD_WATCHER).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/bbs_session.h"
#include "support/file_bytes.h"
#include "support/pty_process.h"
#include "support/timeouts.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::CallerKind;
using testing_support::CallerLine;
using testing_support::DoorRun;
using testing_support::kTimeoutMs;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::TempBbs;
using testing_support::VtermScreen;
using testing_support::WriteBytes;

std::string ProgramOf(const char* variable, const char* built) {
  const char* given = std::getenv(variable);
  return given != nullptr && *given != '\0' ? given : built;
}

class GuessDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bbs.Ready());
    bbs.WriteDoorSys(testing_support::kCallerDoorSys);
    // The kit's four lines, as SKORPAD.CFG begins.
    WriteBytes(bbs.Root() / "GUESS.CFG", "3\r\nNODE1\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\n");
    ASSERT_TRUE(caller.Open());
    run = std::make_unique<DoorRun>(bbs, &caller,
                                    std::vector<std::string>{"GUESS_SEED=34", "DOOR_CONSOLE=" + bbs.Root().string()},
                                    ProgramOf("SKORPAD_GUESS_DOOR", GUESS_BINARY));
    ASSERT_TRUE(run->Started());
    ASSERT_TRUE(AwaitAnswer("Your guess:")) << caller.Shown();
  }

  // Waits until the caller has been sent the text since the last answer.
  bool AwaitAnswer(const std::string& text) {
    const bool came = run->Pump([&] { return caller.Shown().find(text, seen) != std::string::npos; }, kTimeoutMs);
    if (came) seen = caller.Shown().find(text, seen) + text.size();
    return came;
  }

  // The caller types the guess; "higher", "lower" or "Right!".
  std::string Guess(int number) {
    caller.Type(std::to_string(number) + "\r");
    std::string answer;
    run->Pump([&] {
      const std::string shown = caller.Shown().substr(seen);
      for (const char* word : {"higher", "lower", "Right!"})
        if (shown.find(word) != std::string::npos) answer = word;
      return !answer.empty();
    });
    if (!answer.empty()) seen = caller.Shown().find(answer, seen) + answer.size();
    return answer;
  }

  TempBbs bbs;
  CallerLine caller{CallerKind::telnet};
  std::unique_ptr<DoorRun> run;
  std::size_t seen = 0;
};

// The caller is greeted by name on both screens; a binary search finds the
// number within seven guesses, the door says so, ends with 0 and logs why in
// GUESS.LOG.
TEST_F(GuessDoorTest, GreetsTheCallerAndABinarySearchEndsRight) {
  EXPECT_EQ(run->CallerScreen()->RowText(1), "Welcome, Night Owl!");
  EXPECT_TRUE(run->Pump([&] { return run->LocalRow(1) == "Welcome, Night Owl!"; })) << run->LocalRow(1);
  int low = 1, high = 100, guesses = 0;
  std::string answer;
  while (answer != "Right!" && guesses < 7) {
    const int middle = (low + high) / 2;
    answer = Guess(middle);
    ++guesses;
    ASSERT_FALSE(answer.empty()) << "no answer to " << middle << ": " << caller.Shown();
    if (answer == "higher") low = middle + 1;
    if (answer == "lower") high = middle - 1;
  }
  EXPECT_EQ(answer, "Right!");
  const testing_support::ProcessEnd end = run->Wait();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  const std::string log = ReadBytes(bbs.Root() / "GUESS.LOG");
  EXPECT_NE(log.find("start: Night Owl, COM1"), std::string::npos) << log;
  EXPECT_NE(log.find("end: the caller guessed the number, exit code 0"), std::string::npos) << log;
}

TEST_F(GuessDoorTest, EscEndsTheGameWithZero) {
  caller.Type("\x1b");
  const testing_support::ProcessEnd end = run->Wait();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
}

// `skorpad --watch 1` reaches the example's console socket: the watcher
// shows its status bar, with the caller and the door's own program name,
// and its Alt-Z switches the door's bottom line to the help bar, on the
// watcher and on the door's own console.
TEST_F(GuessDoorTest, AltZFromAWatcherSwitchesTheBar) {
  PtyOptions options;
  options.argv = {ProgramOf("SKORPAD_WATCHER", SKORPAD_BINARY), "--watch", "1"};
  options.workingDirectory = bbs.Root().string();
  options.environment = {"DOOR_CONSOLE=" + bbs.Root().string()};
  PtyProcess watcher(options);
  const auto watcherRow = [&](int row) {
    VtermScreen screen;
    screen.Feed(watcher.Output());
    return screen.RowText(row);
  };
  const auto pumpBoth = [&](const std::function<bool()>& done) {
    return run->Pump([&] {
      watcher.ReadFor(2);
      return done();
    });
  };
  ASSERT_TRUE(pumpBoth([&] {
    return watcherRow(25).find("Night Owl") != std::string::npos &&
           watcherRow(25).find("Guess the Number") != std::string::npos;
  })) << watcherRow(25)
      << "\n"
      << watcher.Output();
  watcher.Write(testing_support::typed::kAltZ);
  ASSERT_TRUE(pumpBoth([&] {
    return watcherRow(25).find("alt-c / chat") != std::string::npos &&
           run->LocalRow(25).find("alt-c / chat") != std::string::npos;
  })) << watcherRow(25);
  caller.Type("\x1b");
  const testing_support::ProcessEnd end = run->Wait();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_TRUE(watcher.Wait(kTimeoutMs).ended);
}

}  // namespace
