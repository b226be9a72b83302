/*
 * Checks how a line settings byte and a flow control byte are turned into termios flags. Both
 * tests work on a structure in memory, so no serial port is needed. Each starts from flags that
 * contradict many of its cases, which shows that old bits are cleared as well as new ones set.
 */
#include "host/line/line_tty.h"

#include <gtest/gtest.h>

namespace {

// CSIZE is a field of several bits, so the frame is compared as a whole under this mask.
constexpr tcflag_t kFrame = CSIZE | CSTOPB | PARENB | PARODD;

TEST(SerialSettings, LineSettingsByteBecomesSpeedAndFrame) {
  // The top three bits choose the speed, then come two for parity, one for stop bits and two for
  // the data size. 0xBA is 101 11 0 10: 2400, even parity, one stop bit, 7 bits.
  struct {
    std::uint8_t settings;
    speed_t speed;
    tcflag_t frame;
  } const cases[] = {
      {0xE3, B9600, CS8}, {0x03, B19200, CS8},         {0x23, B38400, CS8},
      {0x43, B300, CS8},  {0x63, B600, CS8},           {0x83, B1200, CS8},
      {0xC3, B4800, CS8}, {0xBA, B2400, CS7 | PARENB}, {0x8F, B1200, CS8 | CSTOPB | PARENB | PARODD},
      {0xC0, B4800, CS5}, {0x61, B600, CS6},           {0x13, B19200, CS8},  // parity bits 10: none
  };
  for (const auto& c : cases) {
    termios line{};
    line.c_cflag = CS5 | PARENB | CSTOPB | CREAD | CLOCAL;
    host::line::ApplyLineSettings(line, c.settings);
    EXPECT_EQ(cfgetospeed(&line), c.speed) << std::hex << int(c.settings);
    EXPECT_EQ(cfgetispeed(&line), c.speed) << std::hex << int(c.settings);
    EXPECT_EQ(line.c_cflag & kFrame, c.frame) << std::hex << int(c.settings);
    EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL)) << "other bits stay";
  }
}

TEST(SerialSettings, FlowControlBitsChooseHandshakes) {
  // 0x02 stands for RTS/CTS, 0x01 for XON/XOFF on output and 0x08 for it on input; 0x09 therefore
  // sets both software directions.
  struct {
    std::uint8_t flags;
    bool rtsCts, xonOut, xonIn;
  } const cases[] = {
      {0xFF, true, true, true},   {0x00, false, false, false}, {0x02, true, false, false},
      {0x01, false, true, false}, {0x08, false, false, true},  {0x09, false, true, true},
  };
  for (const auto& c : cases) {
    termios line{};
    line.c_iflag = IXANY | IXON;
    line.c_cflag = CRTSCTS;
    host::line::ApplyFlowControl(line, c.flags);
    EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.rtsCts) << std::hex << int(c.flags);
    EXPECT_EQ((line.c_iflag & IXON) != 0, c.xonOut) << std::hex << int(c.flags);
    EXPECT_EQ((line.c_iflag & IXOFF) != 0, c.xonIn) << std::hex << int(c.flags);
    EXPECT_EQ(line.c_iflag & IXANY, 0u);
  }
}

}  // namespace
