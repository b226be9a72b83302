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
#include <string_view>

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

  // Sends the bytes one at a time, the given milliseconds apart (counted
  // from the first, so that the gaps do not add up), both sides read
  // meanwhile; stops once done holds. How many bytes were sent.
  std::size_t Drip(std::string_view bytes, int gapMs, const std::function<bool()>& done) {
    const auto start = SteadyClock::now();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto due = start + std::chrono::milliseconds(gapMs * static_cast<long>(i));
      run->Pump([&] { return done() || SteadyClock::now() >= due; });
      if (done()) return i;
      EXPECT_TRUE(caller.Type(bytes.substr(i, 1)));
    }
    return bytes.size();
  }

  bool Shows(int row, std::string_view text) const { return run->LocalRow(row).find(text) != std::string::npos; }
};

// ESC alone from the caller is taken as ESC once four 60 ms waits found
// nothing after it; the editor then quits.
TEST_F(WaitTimingTest, TheCallersLoneEscapeIsTakenAfterAbout240Ms) {
  const long ms = MillisecondsToEnd([&] { ASSERT_TRUE(caller.Type("\x1b")); }, 0);
  EXPECT_GE(ms, 240);
  EXPECT_LT(ms, 800);
}
// An arrow key that a slow line splits, 200 ms between its bytes: each byte
// has a wait of its own, so it is the Up key, which the prompt ignores, and
// not a step back and the name edit.
TEST_F(WaitTimingTest, AnArrowKeySplitByASlowLineIsTheArrowKey) {
  ASSERT_TRUE(caller.Type("]"));
  ASSERT_TRUE(run->Pump([&] { return Shows(4, "2 of 28"); }));
  Drip("\x1b[A", 200, [] { return false; });
  ASSERT_TRUE(caller.Type("]"));
  ASSERT_TRUE(run->Pump([&] { return Shows(4, "3 of 28"); }));
  EXPECT_EQ(caller.Received().find("User name for current stakka record"), std::string::npos);
}

// A caller who drips a sequence longer than any key sends, a byte within
// each wait, holds the key wait no longer than a key's sequence: after ESC
// and "[" it is given up within 17 more bytes, and the next "=" is the
// reset command.
TEST_F(WaitTimingTest, ASlowDripOfALongSequenceEndsWithinItsBound) {
  const auto asked = [&] { return Shows(11, "Are you sure?"); };
  const std::size_t sent = Drip("\x1b[" + std::string(30, '='), 150, asked);
  ASSERT_TRUE(run->Pump(asked, 1000));
  EXPECT_LE(sent, 21u);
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
