// The open of a text file that waits out another program's lock.
#include "door/text_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "host/os/exit.h"
#include "host/os/record_file.h"
#include "host/os/text_file.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "support/file_fixture.h"

namespace {

using testing_support::HoldLock;
using testing_support::LockKind;

// Checks how the open of a text file retries, gives up or is cut short while another process holds
// a lock on it. The clock records each pause in clock.delays, and since every attempt is followed
// by one pause of a millisecond, the length of that list is the number of attempts. A successful
// open leaves the file for the test to read and close, while giving up ends the run with an exit
// code that ExitCodeOf catches.
class OpenTextWithRetryTest : public testing_support::FileTest {
 protected:
  host::os::TextFile file;
};

TEST_F(OpenTextWithRetryTest, OpensAtOnceAndWaitsOneMillisecondAfterTheAttempt) {
  WriteFile("door.cfg", "first\r\nsecond\r\n");
  door::OpenTextWithRetry("DOOR.CFG", file);
  EXPECT_EQ(clock.delays, std::vector<unsigned>{1});
  EXPECT_EQ(host::os::ReadTextLine(file), "first");
  host::os::CloseTextFile(file);
}

TEST_F(OpenTextWithRetryTest, RetriesWhileAnotherProgramHoldsTheFileAndSucceedsWhenItLetsGo) {
  WriteFile("door.cfg", "first\r\n");
  // The file is freed at pause 50, so attempt 51 is the first to succeed.
  HoldUntilPause("door.cfg", 50);
  door::OpenTextWithRetry("DOOR.CFG", file);
  EXPECT_EQ(clock.delays, std::vector<unsigned>(51, 1)) << "fifty failed attempts, then the open, each with its pause";
  EXPECT_EQ(host::os::ReadTextLine(file), "first");
  host::os::CloseTextFile(file);
}

TEST_F(OpenTextWithRetryTest, GivesUpAfter5000AttemptsOnALockNeverReleased) {
  WriteFile("door.cfg", "first\r\n");
  // The holder keeps the lock until EndLockHolder, so the attempts can only run out.
  const pid_t holder = HoldLock(PathOf("door.cfg"), LockKind::FlockExclusive, -1);
  EXPECT_EQ(ExitCodeOf([&] { door::OpenTextWithRetry("DOOR.CFG", file); }), 3);
  testing_support::EndLockHolder(holder);
  EXPECT_EQ(clock.delays.size(), 5000u);
  EXPECT_EQ(ScreenRow(1).substr(0, 22), "Error accessing file! ");
  EXPECT_EQ(pc::Screen().cursorRow, 2);
  EXPECT_EQ(pc::Screen().cursorColumn, 1);
}

TEST_F(OpenTextWithRetryTest, GivesUpOnAMissingFileAfterTheFullSeries) {
  // A missing file is retried just like a locked one, so a caller that wants a quick answer must
  // look for the file first.
  EXPECT_EQ(ExitCodeOf([&] { door::OpenTextWithRetry("NOSUCH.CFG", file); }), 3);
  EXPECT_EQ(clock.delays.size(), 5000u);
  EXPECT_EQ(ScreenRow(1).substr(0, 21), "Error accessing file!");
}

// A hang-up or termination signal while another program holds the file
// ends the run as at every other wait, not as a file that stayed locked.
// Signals leave a mark for the rest of the process, so these run in a child.
struct SignalAtOpenCase {
  const char* name;
  int signal;
  int exitCode;
};

class OpenTextSignalDeathTest : public OpenTextWithRetryTest, public ::testing::WithParamInterface<SignalAtOpenCase> {};

TEST_P(OpenTextSignalDeathTest, EndsTheRunAsAtEveryWait) {
  WriteFile("door.cfg", "first\r\n");
  // The lock is taken before the child starts and outlasts it, so no attempt can succeed and only
  // the signal can end the series early.
  const pid_t holder = HoldLock(PathOf("door.cfg"), LockKind::FlockExclusive, -1);
  kit::CallerInfo.localMode = true;
  // The signal is raised before the open, so its mark is already set when the first wait comes.
  // The child passes on the exit code only if fewer than 5000 pauses were recorded; 99 means the
  // series ran to its end. The alarm kills a child that hangs, which fails the test too.
  EXPECT_EXIT(
      {
        alarm(5);
        host::os::InstallSignalHandlers();
        std::raise(GetParam().signal);
        const int code = ExitCodeOf([&] { door::OpenTextWithRetry("DOOR.CFG", file); });
        _exit(clock.delays.size() < 5000 ? code : 99);
      },
      ::testing::ExitedWithCode(GetParam().exitCode), "");
  testing_support::EndLockHolder(holder);
}

INSTANTIATE_TEST_SUITE_P(Signals, OpenTextSignalDeathTest,
                         ::testing::Values(SignalAtOpenCase{"Termination", SIGTERM, 0},
                                           SignalAtOpenCase{"HangUp", SIGHUP, 10}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
