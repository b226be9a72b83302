#include "util/file_helpers.h"

#include <chrono>
#include <thread>

#include "host/files.h"
#include "host/screen.h"
#include "support/file_fixture.h"

namespace {

using testing_support::HoldLock;
using testing_support::LockKind;

class OpenTextWithRetryTest : public testing_support::FileTest {
 protected:
  void WaitRealMillisecondPerDelay() {
    clock.onDelay = [](testing_support::FakeClock&) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  }

  host::TextFile file;
};

TEST_F(OpenTextWithRetryTest, OpensAtOnceAndWaitsOneMillisecondAfterTheAttempt) {
  WriteFile("door.cfg", "first\r\nsecond\r\n");
  util::OpenTextWithRetry("DOOR.CFG", file);
  EXPECT_EQ(clock.delays, std::vector<unsigned>{1});
  EXPECT_EQ(host::ReadTextLine(file), "first");
  host::CloseTextFile(file);
}

TEST_F(OpenTextWithRetryTest, RetriesWhileAnotherProgramHoldsTheFileAndSucceedsWhenItLetsGo) {
  WriteFile("door.cfg", "first\r\n");
  WaitRealMillisecondPerDelay();
  const pid_t holder = HoldLock(PathOf("door.cfg"), LockKind::FlockExclusive, 200);
  util::OpenTextWithRetry("DOOR.CFG", file);
  testing_support::EndLockHolder(holder);
  EXPECT_GT(clock.delays.size(), 10u);
  EXPECT_LT(clock.delays.size(), static_cast<std::size_t>(util::kOpenAttempts));
  EXPECT_EQ(host::ReadTextLine(file), "first");
  host::CloseTextFile(file);
}

TEST_F(OpenTextWithRetryTest, GivesUpAfter5000AttemptsOnALockNeverReleased) {
  WriteFile("door.cfg", "first\r\n");
  const pid_t holder = HoldLock(PathOf("door.cfg"), LockKind::FlockExclusive, -1);
  EXPECT_EQ(ExitCodeOf([&] { util::OpenTextWithRetry("DOOR.CFG", file); }), 0);
  testing_support::EndLockHolder(holder);
  EXPECT_EQ(clock.delays.size(), 5000u);
  EXPECT_EQ(ScreenRow(1).substr(0, 22), "Error accessing file! ");
  EXPECT_EQ(host::Screen().cursorRow, 2);
  EXPECT_EQ(host::Screen().cursorColumn, 1);
}

TEST_F(OpenTextWithRetryTest, GivesUpOnAMissingFileAfterTheFullSeries) {
  EXPECT_EQ(ExitCodeOf([&] { util::OpenTextWithRetry("NOSUCH.CFG", file); }), 0);
  EXPECT_EQ(clock.delays.size(), 5000u);
  EXPECT_EQ(ScreenRow(1).substr(0, 21), "Error accessing file!");
}

using FileExistsTest = testing_support::FileTest;

TEST_F(FileExistsTest, OnlyRegularFilesCount) {
  WriteFile("bbs/door.sys", "x");
  WriteFile("bbs/stakka.dat/inner", "x");
  EXPECT_TRUE(util::FileExists("C:\\BBS\\DOOR.SYS"));
  EXPECT_FALSE(util::FileExists("C:\\BBS\\STAKKA.DAT"));
  EXPECT_FALSE(util::FileExists(""));
}

}  // namespace
