// The idle wait, delays and the DOS answers: waits in poll() on the lines,
// wakes at once for input, drains queued output; plain DOS answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "host/line/fossil_driver.h"
#include "host/loop/dos.h"
#include "host/loop/idle_wait.h"
#include "host/os/clock.h"
#include "support/doubles.h"
#include "support/real_time.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so setting the system time cannot distort a measurement. The result is
// cut to whole milliseconds, one reason why lower bounds sit a little under the time asked for.
long MillisecondsOf(const std::function<void()>& action) {
  const auto start = Clock::now();
  action();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// COM1 opened through the Linux FOSSIL driver on one end of a socket pair.
class OpenLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // Must be set before the init call below, which opens the line it names.
    setenv("DOOR_COM1", ("fd:" + std::to_string(fds_[0])).c_str(), 1);
    pc::Registers regs;
    regs.setAh(0x04);
    host::line::FossilInterrupt(regs);
    // The driver's answer to a successful init; without an open line the waits below would have
    // nothing to watch.
    ASSERT_EQ(regs.ax, 0x1954);
  }
  void TearDown() override {
    pc::Registers regs;
    regs.setAh(0x05);
    host::line::FossilInterrupt(regs);
    unsetenv("DOOR_COM1");
    close(fds_[1]);
  }
  int Peer() const { return fds_[1]; }
  int DoorEnd() const { return fds_[0]; }

  std::uint8_t Receive() {
    pc::Registers regs;
    regs.setAh(0x02);
    host::line::FossilInterrupt(regs);
    return regs.al();
  }

  // Queues the byte and returns without waiting for the line to take it, which lets a test send
  // more than the socket holds.
  void Send(std::uint8_t byte) {
    pc::Registers regs;
    regs.setAh(0x0B);
    regs.setAl(byte);
    host::line::FossilInterrupt(regs);
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(OpenLine, IdleWaitReturnsAtOnceWhenTheLineHasInput) {
  ASSERT_EQ(write(Peer(), "k", 1), 1);
  // The bound is half the limit, so a slow machine still passes but sleeping the limit out does
  // not.
  EXPECT_LT(MillisecondsOf([] { host::loop::IdleWait(3000); }), 1500);
}

// However far off the door's moment is, the caller's key or hang-up ends
// the sleep at once.
TEST_F(OpenLine, WhatHappensEndsALongSleepAtOnce) {
  const struct {
    const char* what;
    std::function<void(int)> act;
  } cases[] = {{"a key", [](int peer) { ASSERT_EQ(write(peer, "k", 1), 1); }},
               {"a hang-up", [](int peer) { shutdown(peer, SHUT_RDWR); }}};
  // The hang-up comes last because the line cannot carry anything after it.
  for (const auto& c : cases) {
    // Given anew for each case, since a moment serves a single idle call.
    host::loop::WakeWithin(60000);
    std::thread caller([&] {
      // Gives the main thread time to be asleep in the idle wait, so that the event has to wake
      // it.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      c.act(Peer());
    });
    const long waited = MillisecondsOf([] { host::loop::IdleWait(); });
    // The thread uses the fixture and the loop's variable by reference, so it must end before the
    // turn does.
    caller.join();
    EXPECT_LT(waited, 1000) << c.what;
    Receive();  // the key taken, so that it wakes no later wait
  }
}

TEST_F(OpenLine, IdleWaitWaitsTheLimitWithoutInput) {
  // Starts the measurement just after the turn of a second, so the 100 ms wait does not run across
  // the next one.
  testing_support::WaitForStartOfASecond();
  const long waited = MillisecondsOf([] { host::loop::IdleWait(100); });
  EXPECT_GE(waited, 90);
  EXPECT_LT(waited, 800);
}

// The idle wait sleeps until the moment the door gave it, and no longer;
// the moment counts for that one idle call.
TEST_F(OpenLine, IdleWaitSleepsUntilTheDoorsMomentOnce) {
  host::loop::WakeWithin(300);
  const long waited = MillisecondsOf([] { host::loop::IdleWait(); });
  EXPECT_GE(waited, 290);
  EXPECT_LT(waited, 700);
  // Had the used-up moment of 300 ms been kept, it would now lie in the past and this call would
  // return at once.
  EXPECT_GE(MillisecondsOf([] { host::loop::IdleWait(400); }), 390) << "the next call was not given it";
}

// The wait an idle call serves may end sooner: the idle call ends by then.
TEST_F(OpenLine, EveryIdleCallIsTheIdleWaitUpToTheDeadlineOfItsWait) {
  struct IdleCall {
    std::uint8_t vector;
    std::uint16_t ax;
  };
  testing_support::WaitForStartOfASecond();  // the five calls take about 300 ms of it
  for (const IdleCall call :
       {IdleCall{0x28, 0}, IdleCall{0x21, 0xEE01}, IdleCall{0x15, 0x1000}, IdleCall{0x2F, 0x1680}, IdleCall{0x7A, 0}}) {
    pc::Registers regs;
    regs.ax = call.ax;
    regs.bx = 0x000A;
    host::loop::SetIdleDeadline(60);
    const long waited = MillisecondsOf([&] { host::loop::DosInterrupt(call.vector, regs); });
    // A deadline of 0 ms has already passed, which is not the same as having none; that is why
    // ClearIdleDeadline() follows before the next call is tried.
    host::loop::SetIdleDeadline(0);
    const long passed = MillisecondsOf([&] { host::loop::DosInterrupt(call.vector, regs); });
    host::loop::ClearIdleDeadline();
    EXPECT_GE(waited, 55) << std::hex << int{call.vector} << " " << call.ax;
    EXPECT_LT(waited, 400) << std::hex << int{call.vector} << " " << call.ax;
    EXPECT_LT(passed, 400) << "a passed deadline: at once";
  }
}

TEST_F(OpenLine, DelayWaitsItsTimeEvenWithInputWaiting) {
  ASSERT_EQ(write(Peer(), "k", 1), 1);
  // The opposite of the idle wait: a waiting key does not shorten a delay.
  EXPECT_GE(MillisecondsOf([] { host::loop::Delay(120); }), 110);
}

// Output the socket cannot take at once leaves the queue while the program
// only delays.
TEST_F(OpenLine, DelaysWriteQueuedOutputAsTheLineDrains) {
  // Small buffers at both ends make sure the 200000 bytes cannot all fit into the socket. The
  // kernel may round the sizes, so the test does not count on exactly 4096.
  const int small = 4096;
  setsockopt(DoorEnd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(Peer(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string text(200000, 'q');
  // Everything is sent before the peer reads a byte, so Send() must not block or this single
  // thread would hang.
  for (char c : text) Send(static_cast<std::uint8_t>(c));
  char buffer[65536];
  std::size_t received = 0;
  // MSG_DONTWAIT ends the loop as soon as the socket is empty, while the rest is still in the
  // driver's queue.
  for (ssize_t n; (n = recv(Peer(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) received += static_cast<std::size_t>(n);
  // Without a remainder in the queue the test would prove nothing about delays.
  ASSERT_LT(received, text.size()) << "the socket took everything at once";
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (received < text.size() && Clock::now() < deadline) {
    // The one call into the host in this loop, so whatever arrives from here on was written during
    // a delay.
    host::loop::Delay(1);
    ssize_t n;
    while ((n = recv(Peer(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) received += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(received, text.size());
}

// Runs without the fixture, so no line is opened for it and the time limit alone has to end the
// wait.
TEST(Idle, IdleWaitWithNothingToWatchStillWaits) {
  testing_support::WaitForStartOfASecond();
  const long waited = MillisecondsOf([] { host::loop::IdleWait(60); });
  EXPECT_GE(waited, 50);
  EXPECT_LT(waited, 800);
}

// The earliest moment due decides how long the idle wait may sleep.
TEST(Idle, TheSleepEndsAtTheEarliestMomentDue) {
  struct Case {
    const char* what;
    host::loop::IdleDue due;
    int sleepMs;
  };
  // Fields left out keep their defaults and put no limit on the sleep; with none set the result is
  // -1. A carrier that must be asked for caps the sleep at 250 ms, so 60000 becomes 250 while 100
  // stays 100. A deadline of 0 means no sleep at all.
  for (const Case& c : {
           Case{"nothing due", {}, -1},
           Case{"the door's moment", {.doorDueMs = 60000}, 60000},
           Case{"the sysop's ESC wait", {.doorDueMs = 700, .keySequenceMs = 30}, 30},
           Case{"a carrier that must be asked for", {.doorDueMs = 60000, .carrierToAsk = true}, 250},
           Case{"the door's moment before the carrier", {.doorDueMs = 100, .carrierToAsk = true}, 100},
           Case{"a line's stall bound", {.doorDueMs = 60000, .lineStallMs = 5000}, 5000},
           Case{"the deadline of the wait served", {.doorDueMs = 700, .keySequenceMs = 30, .waitDeadlineMs = 0}, 0},
           Case{"a later deadline", {.doorDueMs = 700, .waitDeadlineMs = 900}, 700},
       }) {
    EXPECT_EQ(host::loop::IdleSleepMs(c.due), c.sleepMs) << c.what;
  }
}

// The local time is converted once a second; each second still reads right.
TEST(Clock, NowFollowsTheSecondsOfTheLocalClock) {
  // Longer than one second, so the loop is sure to see the second change at least once.
  const auto end = Clock::now() + std::chrono::milliseconds(1100);
  while (Clock::now() < end) {
    const host::os::TimeOfDay now = host::os::Now();
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    std::tm local{};
    localtime_r(&after.tv_sec, &local);
    const int seconds = now.hour * 3600 + now.minute * 60 + now.second;
    const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The comparison clock is read second, so it may be ahead by a second. Adding a day before the
    // modulo handles midnight: 0 - 86399 + 86400 gives 1.
    ASSERT_LE((expected - seconds + 86400) % 86400, 1);
  }
}

TEST(Dos, AnswersAsPlainDos) {
  struct Check {
    std::uint8_t vector;
    std::uint16_t ax;
    std::uint8_t al;
  };
  // Checks what is left in AL. Where 0x00 is expected AL already goes in as 0, so those calls must
  // leave it alone; 0x2B01 and 0x3001 must replace their 01 with 0xFF and 7.
  for (const Check c : {Check{0x21, 0x2B01, 0xFF}, Check{0x21, 0xE400, 0x00}, Check{0x2F, 0x1600, 0x00},
                        Check{0x21, 0x3001, 7}, Check{0x2F, 0x7A00, 0x00}}) {
    pc::Registers regs;
    regs.ax = c.ax;
    regs.cx = 0x4445;
    regs.dx = 0x5351;
    host::loop::DosInterrupt(c.vector, regs);
    EXPECT_EQ(regs.al(), c.al) << std::hex << int{c.vector} << " " << c.ax;
  }
}

TEST(Clock, NowIsTheLocalTimeOfDay) {
  const std::time_t before = std::time(nullptr);
  const host::os::TimeOfDay now = host::os::Now();
  std::tm local{};
  localtime_r(&before, &local);
  const int seconds = now.hour * 3600 + now.minute * 60 + now.second;
  const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Here the comparison time was taken first, so the difference is the other way round; two
  // seconds allow for a pause between the readings.
  EXPECT_LE((seconds - expected + 86400) % 86400, 2);
  EXPECT_LT(now.hundredths, 100);
}

TEST(Clock, ADoubleReplacesTheRealClock) {
  testing_support::FakeClock fake;
  fake.Set(13, 14, 15, 16);
  host::os::SetClock(&fake);
  const host::os::TimeOfDay now = host::os::Now();
  // Goes to the double, which records the request instead of sleeping.
  host::loop::Delay(250);
  // The double is a local object, so the real clock must be back before it goes out of scope.
  // Doing so ahead of the checks keeps a failing one from leaving it installed.
  host::os::SetClock(nullptr);
  EXPECT_EQ(now.hour, 13);
  EXPECT_EQ(now.hundredths, 16);
  // The whole delay must arrive as a single request, not cut into slices.
  EXPECT_EQ(fake.delays, std::vector<unsigned>{250});
}

}  // namespace
