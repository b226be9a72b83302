// The waits of the built program keep their times while an idle door sleeps
// between the moments it has something to do: the caller's lone ESC, the
// sysop's ESC told apart from an Alt key, the delay of a hang-up, and the
// ends that a signal or the caller's hang-up bring. Each action comes just
// after a whole second of the clock, so that a wait that slept on to the next
// whole second would overrun its bound by far.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/bbs_session.h"
#include "support/real_time.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using testing_support::WaitForStartOfASecond;

class WaitTimingTest : public testing_support::RemoteSessionTest {
 protected:
  void SetUp() override {
    RemoteSessionTest::SetUp();
    // Idle for a moment first, so that the door is asleep when the key comes.
    run->Pump([] { return false; }, 300);
  }

  // Milliseconds from the action until the condition holds.
  long MillisecondsUntil(const std::function<void()>& action, const std::function<bool()>& done) {
    WaitForStartOfASecond();
    const auto start = SteadyClock::now();
    action();
    EXPECT_TRUE(run->Pump(done));
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
  }

  // Milliseconds from the action until the program has ended, which must
  // be with the exit code given.
  long MillisecondsToEnd(const std::function<void()>& action, int expectedExitCode) {
    const long ms = MillisecondsUntil(action, [&] { return run->Sysop().Ended(); });
    const testing_support::ProcessEnd end = run->Wait();
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, expectedExitCode);
    return ms;
  }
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
  const long ms = MillisecondsToEnd([&] { run->Sysop().Write("\x1b"); }, 0);
  EXPECT_GE(ms, 40);
  EXPECT_LT(ms, 600);
}

// The hang-up lowers DTR, which closes a pseudo-terminal line, and ends the
// program after its 2 s delay.
TEST_F(WaitTimingTest, TheHangUpEndsAfterItsDelay) {
  const long ms = MillisecondsToEnd(
      [&] {
        run->Sysop().Write(
            "\x1b"
            "h");
      },
      0);
  EXPECT_GE(ms, 2000);
  EXPECT_LT(ms, 2600);
}

// A termination signal wakes the sleeping door at once: it hangs up as the
// sysop's Alt-H does, closing the line before its delay.
TEST_F(WaitTimingTest, ATerminationSignalHangsUpAtOnce) {
  EXPECT_LT(MillisecondsUntil([&] { run->Sysop().Signal(SIGTERM); }, [&] { return caller.Closed(); }), 500);
  EXPECT_EQ(run->Wait().exitCode, 0);
}

TEST_F(WaitTimingTest, TheCallersHangUpEndsTheRunAtOnce) {
  EXPECT_LT(MillisecondsToEnd([&] { caller.HangUp(); }, 10), 500);
}

}  // namespace
