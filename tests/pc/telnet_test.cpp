/*
 * Checks the door's Telnet layer, which takes the protocol's commands out of incoming bytes and
 * escapes outgoing ones. Incoming bytes go one at a time through a TelnetDecoder, which remembers
 * where in a command, subnegotiation or line end it stands, so one decoder has to serve a whole
 * stream. A byte yields data or a negative number, and refusals of options collect in the
 * decoder's replies. The encoder takes single bytes and appends them to a vector, doubling 255.
 */
#include "pc/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The decoder belongs to the calling test, which can go on with it in a later call or look at its
// state and replies. Looping over unsigned char keeps 0xFF at 255 instead of a negative value.
std::string Decode(pc::TelnetDecoder& decoder, const std::string& bytes) {
  std::string data;
  for (const unsigned char byte : bytes) {
    if (const int out = pc::TelnetDecodeByte(decoder, byte); out >= 0) data.push_back(static_cast<char>(out));
  }
  return data;
}

struct DecodeCase {
  std::string network;
  std::string data;
};

// The s suffix keeps the full length, as a plain literal would end at its first NUL. After CR one
// NUL or LF is swallowed: 1 CR NUL 2 gives 1 CR 2, and CR CR LF gives two CRs, since the second CR
// starts a line end of its own.
const std::vector<DecodeCase>& DecodeCases() {
  static const std::vector<DecodeCase> cases = {
      {"plain text"s, "plain text"s},
      {"a\xFF\xFF"
       "b"s,
       "a\xFF"
       "b"s},
      {"\xFF\xFB\x01x\xFF\xFC\x03y\xFF\xFD\x18z\xFF\xFE\x1F!"s, "xyz!"s},  // WILL/WONT/DO/DONT with option
      {"\xFF\xFB\xFFq"s, "q"s},                                            // the option byte may be 255
      {"a\xFF\xFA\x18\x00xterm\xFF\xF0"
       "b"s,
       "ab"s},                                               // terminal-type subnegotiation
      {"\xFF\xFA\x1F\x00\xFF\xFF\x00\x19\xFF\xF0w"s, "w"s},  // 255 doubled inside SB
      {"\xFF\xF1n\xFF\xF9o\xFF\xF0p"s, "nop"s},              // NOP, GA, a stray SE
      {"1\r\x00"
       "2\r\n3"s,
       "1\r2\r3"s},
      {"\r\r\n"s, "\r\r"s},
      {"\rx"s, "\rx"s},
      {"\r\xFF\xFF"s, "\r\xFF"s},
      {"\n\x00"s, "\n\x00"s},  // NUL and LF pass when no CR leads
  };
  return cases;
}

TEST(TelnetDecoder, RemovesCommandsAndTurnsLineEndsIntoCr) {
  for (const DecodeCase& c : DecodeCases()) {
    pc::TelnetDecoder decoder;
    EXPECT_EQ(Decode(decoder, c.network), c.data);
  }
}

// Every sequence split at every point, as reads of a socket may split it.
TEST(TelnetDecoder, KeepsItsStateAcrossSplits) {
  for (const DecodeCase& c : DecodeCases()) {
    for (std::size_t cut = 1; cut < c.network.size(); ++cut) {
      pc::TelnetDecoder decoder;
      // Decoded in its own statement because the order in which the operands of + are evaluated is
      // not fixed, and the decoder must see the first part first.
      const std::string first = Decode(decoder, c.network.substr(0, cut));
      EXPECT_EQ(first + Decode(decoder, c.network.substr(cut)), c.data) << "cut at " << cut;
    }
  }
}

TEST(TelnetDecoder, ReturnsToDataAfterEachCommand) {
  pc::TelnetDecoder decoder;
  Decode(decoder, "\xFF\xFA\x18 unfinished");
  EXPECT_EQ(decoder.state, pc::TelnetState::subnegotiation);
  EXPECT_EQ(Decode(decoder, "\xFF\xF0"), "");
  EXPECT_EQ(decoder.state, pc::TelnetState::data);
}

TEST(TelnetEncoder, DoublesOnly255) {
  std::vector<std::uint8_t> out;
  // The explicit length of 6 keeps the NUL and the 0xFE behind it.
  for (const unsigned char byte : std::string("a\xFF\r\n\x00\xFE", 6)) pc::TelnetEncodeByte(byte, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{'a', 255, 255, '\r', '\n', 0, 254}));
}

TEST(TelnetEncoder, DecoderGivesBackEveryByteSent) {
  std::vector<std::uint8_t> wire;
  for (int byte = 0; byte < 256; ++byte) {
    // The decoder may swallow the byte after a CR, so CR stays out of this round trip, which
    // leaves 255 of the 256 values.
    if (byte != '\r') pc::TelnetEncodeByte(static_cast<std::uint8_t>(byte), wire);
  }
  pc::TelnetDecoder decoder;
  std::vector<std::uint8_t> back;
  for (const std::uint8_t byte : wire) {
    if (const int out = pc::TelnetDecodeByte(decoder, byte); out >= 0) back.push_back(static_cast<std::uint8_t>(out));
  }
  ASSERT_EQ(back.size(), 255u);
  EXPECT_EQ(back.back(), 255);
}

}  // namespace

namespace {

struct OptionCase {
  const char* name;
  std::string received;  // option commands from the client
  std::string answered;  // the door's replies
};

class TelnetOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(TelnetOptionTest, RefusesWhatTheDoorDoesNotSupportOnce) {
  pc::TelnetDecoder decoder;
  // The x behind the commands shows that they were consumed whole and that data flows again.
  EXPECT_EQ(Decode(decoder, GetParam().received + "x"), "x");
  EXPECT_EQ(std::string(decoder.replies.begin(), decoder.replies.end()), GetParam().answered);
}

const std::string kIac = "\xff", kWill = "\xfb", kWont = "\xfc", kDo = "\xfd", kDont = "\xfe";
const std::string kEcho = "\x01", kSga = "\x03", kTerminalType = "\x18", kNaws = "\x1f";

// The door counts kEcho and kSga as offered from the start, so a DO for them is an answer and gets
// none back, while DONT kEcho turns it off with one WONT. A WILL concerns the other direction, so
// the client's kSga is refused with DONT although the door offers it too.
INSTANTIATE_TEST_SUITE_P(
    Options, TelnetOptionTest,
    ::testing::Values(OptionCase{"DoOfAnOptionNotOffered", kIac + kDo + kTerminalType, kIac + kWont + kTerminalType},
                      OptionCase{"AskedTwiceRefusedOnce", kIac + kDo + kTerminalType + kIac + kDo + kTerminalType,
                                 kIac + kWont + kTerminalType},
                      OptionCase{"DoOfWhatTheDoorOfferedIsItsAnswer", kIac + kDo + kEcho + kIac + kDo + kSga, ""},
                      OptionCase{"DontOfWhatTheDoorOfferedTurnsItOff", kIac + kDont + kEcho + kIac + kDont + kEcho,
                                 kIac + kWont + kEcho},
                      OptionCase{"DontOfWhatIsOffNeedsNoAnswer", kIac + kDont + kTerminalType, ""},
                      OptionCase{"WillIsRefusedOnce", kIac + kWill + kNaws + kIac + kWill + kNaws + kIac + kWill + kSga,
                                 kIac + kDont + kNaws + kIac + kDont + kSga},
                      OptionCase{"WontNeedsNoAnswer", kIac + kWont + kNaws, ""},
                      OptionCase{"AfterASubnegotiation", kIac + "\xfa\x18" + kIac + "\xf0" + kIac + kDo + kNaws,
                                 kIac + kWont + kNaws}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
