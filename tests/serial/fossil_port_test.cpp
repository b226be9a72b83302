#include "serial/fossil_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/fixture.h"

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
      {2400, 6, 'X', 2, 0xA5},  // an unknown parity letter means none
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << ' ' << int(c.dataBits) << c.parity << int(c.stopBits));
    EXPECT_EQ(serial::LineSettingsByte(c.speed, c.dataBits, c.parity, c.stopBits), c.expected);
    fossil.calls.clear();
    serial::FossilSetLine(c.speed, c.dataBits, c.parity, c.stopBits);
    ASSERT_EQ(fossil.calls.size(), 1u);
    EXPECT_EQ(fossil.calls[0].function, 0x00);
    EXPECT_EQ(fossil.calls[0].al, c.expected);
  }
}

TEST_F(FossilTest, SetLineWithSpeedZeroMakesNoCall) {
  serial::FossilSetLine(0, 8, 'N', 1);
  EXPECT_TRUE(fossil.calls.empty());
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
    ASSERT_EQ(fossil.Functions(), (Functions{0x04, 0x0B, 0x05}));
    for (const auto& call : fossil.calls) EXPECT_EQ(call.port, c.port);
  }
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
  fossil.initAnswer = 0x1954;
  EXPECT_TRUE(serial::FossilOpen(3));
}

TEST_F(FossilTest, EachOperationIsOneCallWithItsFunctionAndAl) {
  struct {
    std::function<void()> operation;
    std::uint8_t function;
    std::uint8_t al;
  } const cases[] = {
      {[] { serial::FossilClose(); }, 0x05, 0x00},
      {[] { serial::FossilSend(0xFF); }, 0x0B, 0xFF},
      {[] { serial::FossilSend('A'); }, 0x0B, 'A'},
      {[] { serial::FossilReceive(); }, 0x02, 0x00},
      {[] { serial::FossilCarrier(); }, 0x03, 0x00},
      {[] { serial::FossilDataReady(); }, 0x03, 0x00},
      {[] { serial::FossilSetDtr(true); }, 0x06, 0x01},
      {[] { serial::FossilSetDtr(false); }, 0x06, 0x00},
      {[] { serial::FossilFlowControl(true); }, 0x0F, 0xFF},
      {[] { serial::FossilFlowControl(false); }, 0x0F, 0x00},
      {[] { serial::FossilPurgeOutput(); }, 0x09, 0x00},
      {[] { serial::FossilPurgeInput(); }, 0x0A, 0x00},
  };
  serial::fossilPort = 5;
  for (const auto& c : cases) {
    fossil.calls.clear();
    c.operation();
    ASSERT_EQ(fossil.calls.size(), 1u) << std::hex << int(c.function);
    EXPECT_EQ(fossil.calls[0].function, c.function);
    EXPECT_EQ(fossil.calls[0].al, c.al) << std::hex << int(c.function);
    EXPECT_EQ(fossil.calls[0].port, 5);
  }
}

// A driver that answers every call with a fixed AX, to read the status bits.
class FixedAnswerFossil : public host::FossilDriver {
 public:
  void Call(host::Registers& regs) override { regs.ax = answer; }
  std::uint16_t answer = 0;
};

TEST_F(FossilTest, StatusAndReceiveReadTheirBits) {
  FixedAnswerFossil driver;
  host::SetFossilDriver(&driver);
  struct {
    std::uint16_t ax;
    bool carrier, dataReady;
    std::uint8_t received;
  } const cases[] = {
      {0x0080, true, false, 0x80}, {0x0100, false, true, 0x00}, {0x6188, true, true, 0x88},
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
