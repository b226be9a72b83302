// Key input over real lines: a pseudo-terminal named by DOOR_COM1, and a
// socket handed over as fd:N, with the real clock and the Linux idle call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "host/line/fossil_driver.h"
#include "host/os/clock.h"
#include "kit/multitasker.h"
#include "kit/settings.h"
#include "serial/fossil_port.h"
#include "support/running_door.h"
#include "terminal/input.h"

namespace {

using testing_support::RunningDoorTest;

// An empty name means that the line could not be made. For a pseudo-terminal door stays -1, since
// that end is reached by its name.
struct LineEnds {
  int door = -1;    // what DOOR_COM1 names
  int caller = -1;  // the caller's side, written by the test
  std::string name;
};

// O_NOCTTY keeps the terminal from becoming the test's controlling one. The other end can be
// opened only once it is unlocked.
LineEnds PseudoTerminal() {
  LineEnds ends;
  ends.caller = posix_openpt(O_RDWR | O_NOCTTY);
  if (ends.caller < 0 || grantpt(ends.caller) != 0 || unlockpt(ends.caller) != 0) return ends;
  ends.name = ptsname(ends.caller);
  return ends;
}

LineEnds SocketPair() {
  LineEnds ends;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return ends;
  ends.door = fds[0];
  ends.caller = fds[1];
  ends.name = "fd:" + std::to_string(fds[0]);
  return ends;
}

class KeyInputLineTest : public RunningDoorTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The base setup runs first, so that the clock and driver chosen here are the ones in force.
  // DOOR_COM1 must be set before FossilOpen.
  void SetUp() override {
    RunningDoorTest::SetUp();
    host::os::SetClock(nullptr);
    host::line::SetFossilDriver(nullptr);
    kit::NoteDoorStart();
    kit::DetectMultitasker();
    line = GetParam() ? PseudoTerminal() : SocketPair();
    ASSERT_FALSE(line.name.empty());
    setenv("DOOR_COM1", line.name.c_str(), 1);
    ASSERT_TRUE(serial::FossilOpen(1));
  }

  void TearDown() override {
    serial::FossilClose();
    unsetenv("DOOR_COM1");
    // The hang-up test closes this end itself and leaves -1.
    if (line.caller >= 0) close(line.caller);
    RunningDoorTest::TearDown();
  }

  void CallerTypes(const std::string& bytes) {
    ASSERT_EQ(write(line.caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  LineEnds line;
};

// All the bytes are waiting before the first read, so each call must take exactly one key and
// leave the rest. A 0 is told apart by its flag; PgUp has none, and ESC before x is dropped.
TEST_P(KeyInputLineTest, SequencesAndKeysArriveDecoded) {
  CallerTypes(Esc("^[Aq^[K^x\x7f^[1~^[5~z"));
  EXPECT_EQ(terminal::DoorGetKey(), 0);
  EXPECT_TRUE(terminal::KeyFlags.keyUp);
  EXPECT_EQ(terminal::DoorGetKey(), 'q');
  EXPECT_EQ(terminal::DoorGetKey(), 0);
  EXPECT_TRUE(terminal::KeyFlags.keyEnd);
  EXPECT_EQ(terminal::DoorGetKey(), 'x');
  EXPECT_EQ(terminal::DoorGetKey(), 0);
  EXPECT_TRUE(terminal::KeyFlags.keyDelete);
  EXPECT_EQ(terminal::DoorGetKey(), 0);
  EXPECT_TRUE(terminal::KeyFlags.keyHome);
  EXPECT_EQ(terminal::DoorGetKey(), 0);  // PgUp
  EXPECT_EQ(terminal::DoorGetKey(), 'z');
  EXPECT_FALSE(kit::CallerInfo.lastKeyLocal);
}

// The wait is four pauses of 60 ms, 240 ms in all; the lower bound leaves some slack, and the
// upper one only catches a wait that drags on.
TEST_P(KeyInputLineTest, EscAloneComesAfterTheWait) {
  CallerTypes(Esc("^"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal::DoorGetKey(), 27);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST_P(KeyInputLineTest, TheCallerHangingUpIsALostCarrier) {
  close(line.caller);
  // Keeps TearDown from closing the same number again, which might by then belong to another
  // descriptor.
  line.caller = -1;
  EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 10);
}

// Runs every test twice: false uses the socket, true the pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(Lines, KeyInputLineTest, ::testing::Bool(),
                         [](const auto& caseInfo) { return caseInfo.param ? "PseudoTerminal" : "Socket"; });

}  // namespace
