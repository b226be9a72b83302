#include "serial/fossil_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/line/fossil_driver.h"
#include "support/fixture.h"
#include "support/line_peer.h"

namespace {

using testing_support::DoorTest;
using Functions = std::vector<std::uint8_t>;

class FossilTest : public DoorTest {};

struct SettingsCase {
  std::uint16_t speed;
  std::uint8_t dataBits;
  char parity;
  std::uint8_t stopBits;
  std::uint8_t expected;
};

TEST_F(FossilTest, SetLineSendsTheLineSettingsByte) {
  const SettingsCase cases[] = {
      {9600, 8, 'N', 1, 0xE3},  {19200, 8, 'N', 1, 0x03}, {38400, 8, 'N', 1, 0x23},
      {57600, 8, 'N', 1, 0x43},  // 57600 shares the code of 300
      {300, 8, 'N', 1, 0x43},   {600, 8, 'N', 1, 0x63},   {1200, 8, 'N', 1, 0x83},
      {2400, 7, 'e', 1, 0xBA},  {4800, 8, 'n', 1, 0xC3},  {2400, 8, 'O', 2, 0xAF},
      {1200, 5, 'o', 1, 0x88},  {14400, 8, 'N', 1, 0x03},  // not in the table: 19200's code
      {2400, 6, 'X', 2, 0xA5},                             // an unknown parity letter means none
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << ' ' << int(c.dataBits) << c.parity << int(c.stopBits));
    EXPECT_EQ(serial::LineSettingsByte(c.speed, c.dataBits, c.parity, c.stopBits), c.expected);
    fossil.calls.clear();
    serial::FossilSetLine(c.speed, c.dataBits, c.parity, c.stopBits);
    ASSERT_EQ(fossil.calls.size(), 1u);
    EXPECT_EQ(fossil.calls[0].function, host::line::fossil::kSetLine);
    EXPECT_EQ(fossil.calls[0].al, c.expected);
  }
}

TEST_F(FossilTest, SetLineWithSpeedZeroMakesNoCall) {
  serial::FossilSetLine(0, 8, 'N', 1);
  EXPECT_TRUE(fossil.calls.empty());
}

// A driver that keeps the registers of the last call.
class RegistersSeen : public host::line::FossilDriver {
 public:
  void Call(pc::Registers& regs) override { last = regs; }
  pc::Registers last;
};

TEST_F(FossilTest, SetLineFormatKeepsTheSpeed) {
  RegistersSeen driver;
  host::line::SetFossilDriver(&driver);
  const struct {
    std::uint8_t dataBits;
    char parity;
    std::uint8_t stopBits;
    std::uint16_t bx, cx;
  } cases[] = {{8, 'N', 1, 0x0000, 0x03FF}, {7, 'e', 1, 0x0200, 0x02FF}, {7, 'O', 2, 0x0101, 0x02FF}};
  for (const auto& c : cases) {
    serial::FossilSetLineFormat(c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(driver.last.ah(), host::line::fossil::kExtendedLineControl);
    EXPECT_EQ(driver.last.bx, c.bx);
    EXPECT_EQ(driver.last.cx, c.cx);
  }
  host::line::SetFossilDriver(&fossil);
}

TEST_F(FossilTest, OpenSelectsThePortEveryLaterCallAddresses) {
  struct {
    std::uint8_t com;
    std::uint16_t port;
  } const cases[] = {{1, 0}, {2, 1}, {4, 3}, {0, 255}};
  for (const auto& c : cases) {
    fossil.calls.clear();
    EXPECT_TRUE(serial::FossilOpen(c.com));
    EXPECT_EQ(serial::fossilPort, c.port);
    serial::FossilSend('x');
    serial::FossilClose();
    ASSERT_EQ(fossil.Functions(),
              (Functions{host::line::fossil::kInit, host::line::fossil::kTransmitNoWait, host::line::fossil::kDeinit}));
    for (const auto& call : fossil.calls) EXPECT_EQ(call.port, c.port);
  }
}

// A driver that takes bytes one call at a time: a block sent through it ends
// at the first byte refused, so the bytes after it are never sent ahead of it.
TEST_F(FossilTest, ABlockThroughByteCallsStopsAtTheFirstRefusedByte) {
  int transmits = 0;
  fossil.onCall = [&transmits](testing_support::RecordingFossil& driver, const auto& call) {
    if (call.function != host::line::fossil::kTransmitNoWait) return;
    ++transmits;
    driver.lineFull = transmits == 2;  // the third byte finds the line full, later ones room again
  };
  EXPECT_EQ(serial::FossilSendBytes("abcde"), 2u);
  EXPECT_EQ(fossil.sent, "ab");
}

TEST_F(FossilTest, CallsBeforeOpenAddressPortZero) {
  serial::FossilCarrier();
  ASSERT_EQ(fossil.calls.size(), 1u);
  EXPECT_EQ(fossil.calls[0].port, 0);
}

TEST_F(FossilTest, OpenIsTrueOnlyForTheSignature) {
  for (const std::uint16_t answer : {0x0000, 0x1955, 0x5419, 0xFFFF, 0x0454}) {
    fossil.initAnswer = answer;
    EXPECT_FALSE(serial::FossilOpen(3)) << std::hex << answer;
    EXPECT_EQ(serial::fossilPort, 2) << "the port is set either way";
  }
  fossil.initAnswer = host::line::fossil::kSignature;
  EXPECT_TRUE(serial::FossilOpen(3));
}

// The client against the Linux driver on a socket pair handed over as COM2:
// every operation must reach the line as what it stands for.
class FossilOnALineTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    host::line::SetFossilDriver(nullptr);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    door = pair[0];
    caller = pair[1];
    setenv("DOOR_COM2", ("fd:" + std::to_string(door)).c_str(), 1);
    ASSERT_TRUE(serial::FossilOpen(2));
  }
  void TearDown() override {
    serial::FossilClose();
    unsetenv("DOOR_COM2");
    close(caller);
    DoorTest::TearDown();
  }

  // What the caller reads within a second, up to count bytes.
  std::string CallerReads(std::size_t count) { return testing_support::ReadPeer(caller, count, 1000); }

  // The caller writes; the door's next wait finds the line readable.
  void CallerSends(const std::string& bytes) {
    ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    testing_support::AwaitLines();
  }

  int door = -1;
  int caller = -1;
};

TEST_F(FossilOnALineTest, SendsAndReceivesEveryByte) {
  for (const unsigned char ch : std::string("hi\xff")) serial::FossilSend(ch);
  serial::FossilSend(0);
  EXPECT_EQ(CallerReads(4), std::string("hi\xff\0", 4));
  EXPECT_FALSE(serial::FossilDataReady());
  CallerSends("ok\xfe");
  EXPECT_TRUE(serial::FossilDataReady());
  EXPECT_EQ(serial::FossilReceive(), 'o');
  EXPECT_EQ(serial::FossilReceive(), 'k');
  EXPECT_EQ(serial::FossilReceive(), 0xFE);
  EXPECT_FALSE(serial::FossilDataReady());
  EXPECT_TRUE(serial::FossilCarrier());
}

TEST_F(FossilOnALineTest, PurgingInputDropsWhatTheCallerSent) {
  CallerSends("typed ahead");
  serial::FossilPurgeInput();
  EXPECT_FALSE(serial::FossilDataReady());
  CallerSends("x");
  EXPECT_EQ(serial::FossilReceive(), 'x');
}

// A line without modem signals: lowering DTR hangs up, raising it does not.
TEST_F(FossilOnALineTest, DtrDownHangsUpAndTheCarrierGoes) {
  serial::FossilSetDtr(true);
  EXPECT_TRUE(serial::FossilCarrier());
  serial::FossilFlowControl(true);
  EXPECT_TRUE(serial::FossilCarrier()) << "flow control keeps the line";
  serial::FossilSetDtr(false);
  EXPECT_FALSE(serial::FossilCarrier());
  EXPECT_EQ(CallerReads(1), "") << "the caller reads the end of the line";
}

TEST_F(FossilOnALineTest, CloseLetsTheLastBytesOutAndEndsTheLine) {
  for (const unsigned char ch : std::string("bye")) serial::FossilSend(ch);
  serial::FossilClose();
  EXPECT_EQ(CallerReads(3), "bye");
  EXPECT_FALSE(serial::FossilCarrier()) << "calls on a closed port answer nothing";
}

TEST_F(FossilOnALineTest, PurgingOutputDropsWhatIsStillQueued) {
  for (const unsigned char ch : std::string("never")) serial::FossilSend(ch);
  serial::FossilPurgeOutput();
  serial::FossilSend('!');
  serial::FossilClose();
  EXPECT_EQ(CallerReads(6), "!");
}

// Flow control has no effect on a socket; what the client asks for is the
// driver's every flow-control bit, or none.
TEST_F(FossilTest, FlowControlAsksForAllOrNoBits) {
  serial::FossilFlowControl(true);
  serial::FossilFlowControl(false);
  ASSERT_EQ(fossil.calls.size(), 2u);
  EXPECT_EQ(fossil.calls[0].function, host::line::fossil::kFlowControl);
  EXPECT_EQ(fossil.calls[0].al, 0xFF);
  EXPECT_EQ(fossil.calls[1].al, 0x00);
}

// A driver that answers every call with a fixed AX, to read the status bits.
class FixedAnswerFossil : public host::line::FossilDriver {
 public:
  void Call(pc::Registers& regs) override { regs.ax = answer; }
  std::uint16_t answer = 0;
};

TEST_F(FossilTest, StatusAndReceiveReadTheirBits) {
  FixedAnswerFossil driver;
  host::line::SetFossilDriver(&driver);
  struct {
    std::uint16_t ax;
    bool carrier, dataReady;
    std::uint8_t received;
  } const cases[] = {
      {0x0080, true, false, 0x80},  {0x0100, false, true, 0x00},  {0x6188, true, true, 0x88},
      {0xFE7F, false, false, 0x7F}, {0x0000, false, false, 0x00},
  };
  for (const auto& c : cases) {
    driver.answer = c.ax;
    EXPECT_EQ(serial::FossilCarrier(), c.carrier) << std::hex << c.ax;
    EXPECT_EQ(serial::FossilDataReady(), c.dataReady) << std::hex << c.ax;
    EXPECT_EQ(serial::FossilReceive(), c.received) << std::hex << c.ax;
  }
}

}  // namespace
