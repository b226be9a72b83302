#include "util/file_helpers.h"

#include <functional>
#include <vector>

#include "support/file_fixture.h"
#include "support/fixture.h"

namespace {

using FileExistsTest = testing_support::FileTest;

TEST_F(FileExistsTest, OnlyRegularFilesCount) {
  WriteFile("bbs/door.sys", "x");
  // Writing a file below stakka.dat makes that name a directory, which must not count as a file.
  WriteFile("bbs/stakka.dat/inner", "x");
  EXPECT_TRUE(util::FileExists("C:\\BBS\\DOOR.SYS"));
  EXPECT_FALSE(util::FileExists("C:\\BBS\\STAKKA.DAT"));
  EXPECT_FALSE(util::FileExists(""));
}

// An open that succeeds at the given attempt (never when 0), counting them.
struct OpenSucceedingAt {
  int succeedAt;
  int attempts = 0;
  // Counts before comparing, so the first call is attempt 1 and a succeedAt of 0 is never met.
  bool operator()() { return ++attempts == succeedAt; }
};

using OpenWithRetryTest = testing_support::DoorTest;

TEST_F(OpenWithRetryTest, PausesOneMillisecondAfterEachFailureAndAsAskedAfterTheSuccess) {
  OpenSucceedingAt open{3};
  // Passed by reference so that the count lands in open and not in a copy.
  EXPECT_TRUE(util::OpenWithRetry(std::ref(open), util::RetryPause::AfterFailure));
  EXPECT_EQ(open.attempts, 3);
  EXPECT_EQ(clock.delays, (std::vector<unsigned>{1, 1}));
  clock.delays.clear();
  OpenSucceedingAt again{3};
  EXPECT_TRUE(util::OpenWithRetry(std::ref(again), util::RetryPause::AfterEveryAttempt));
  EXPECT_EQ(clock.delays, (std::vector<unsigned>{1, 1, 1}));
}

TEST_F(OpenWithRetryTest, GivesUpAfter5000FailedAttempts) {
  OpenSucceedingAt open{0};
  EXPECT_FALSE(util::OpenWithRetry(std::ref(open), util::RetryPause::AfterFailure));
  EXPECT_EQ(open.attempts, util::kOpenAttempts);
  // The last failure is followed by a pause too.
  EXPECT_EQ(clock.delays.size(), 5000u);
}

}  // namespace
