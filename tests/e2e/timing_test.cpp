// The waits of the built program keep their times while an idle door sleeps
// between the moments it has something to do: the caller's lone ESC, the
// sysop's ESC told apart from an Alt key, and the delay of a hang-up. Each
// key is pressed just after a whole second of the clock, so that a wait that
// slept on to the next whole second would overrun its bound by far.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "support/bbs_session.h"

namespace {

using testing_support::CallerLine;
using testing_support::DoorRun;
using testing_support::TempBbs;
using SteadyClock = std::chrono::steady_clock;

// Returns once the real-time clock stands between 50 and 150 ms past a
// whole second.
void WaitForStartOfASecond() {
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long ms = now.tv_nsec / 1000000;
    if (ms >= 50 && ms < 150) return;
    const long wait = ms < 50 ? 50 - ms : 1050 - ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  }
}

class WaitTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bbs.Ready());
    bbs.WriteDoorSys(testing_support::kCallerDoorSys);
    ASSERT_TRUE(caller.Open());
    run = std::make_unique<DoorRun>(bbs, &caller);
    ASSERT_TRUE(run->Started());
    ASSERT_TRUE(run->Pump([&] { return AtCommandPrompt(); }));
    // Idle for a moment first, so that the door is asleep when the key comes.
    run->Pump([] { return false; }, 300);
  }

  bool AtCommandPrompt() const {
    const std::string& bytes = caller.Received();
    return bytes.ends_with("\x1b[2;22H") && bytes.find(" of ") != std::string::npos;
  }

  // Milliseconds from sending the key until the program has ended, with the
  // exit code it ended with.
  long MillisecondsToEnd(const std::function<void()>& press, int expectedExitCode) {
    WaitForStartOfASecond();
    const auto pressed = SteadyClock::now();
    press();
    const testing_support::ProcessEnd end = run->Wait();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - pressed).count();
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, expectedExitCode);
    return static_cast<long>(elapsed);
  }

  TempBbs bbs;
  CallerLine caller;
  std::unique_ptr<DoorRun> run;
};

// ESC alone from the caller is taken as ESC once four 60 ms waits found
// nothing after it; the editor then quits.
TEST_F(WaitTimingTest, TheCallersLoneEscapeIsTakenAfterAbout240Ms) {
  const long ms = MillisecondsToEnd([&] { ASSERT_TRUE(caller.Type("\x1b")); }, 0);
  EXPECT_GE(ms, 240);
  EXPECT_LT(ms, 800);
}

// The sysop's ESC is told apart from an Alt key by a short wait of its own.
TEST_F(WaitTimingTest, TheSysopsEscapeIsTakenAfterItsShortWait) {
  const long ms = MillisecondsToEnd([&] { run->Console().Write("\x1b"); }, 0);
  EXPECT_GE(ms, 40);
  EXPECT_LT(ms, 600);
}

// The hang-up lowers DTR, which closes a pseudo-terminal line, and ends the
// program after its 2 s delay.
TEST_F(WaitTimingTest, TheHangUpEndsAfterItsDelay) {
  const long ms = MillisecondsToEnd([&] { run->Console().Write("\x1b" "h"); }, 0);
  EXPECT_GE(ms, 2000);
  EXPECT_LT(ms, 2600);
}

}  // namespace
