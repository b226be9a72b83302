// The telnet decoder: any network bytes decode without fault, and data sent
// through the encoder comes back whole whatever commands are mixed in.
#include "pc/telnet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"

namespace {

using fuzz::Require;
using Bytes = std::vector<std::uint8_t>;

Bytes Decode(const Bytes& wire) {
  pc::TelnetDecoder decoder;
  Bytes data;
  for (std::uint8_t b : wire) {
    const int out = pc::TelnetDecodeByte(decoder, b);
    Require(out >= -1 && out <= 255, "a decoded byte is a byte or nothing");
    if (out >= 0) data.push_back(static_cast<std::uint8_t>(out));
  }
  return data;
}

// A command between data bytes: a negotiation, a subnegotiation (its IACs
// doubled) or a two-byte command such as NOP or GA.
void AppendCommand(std::uint8_t kind, std::uint8_t value, Bytes& wire) {
  wire.push_back(pc::telnet::kIac);
  switch (kind % 3) {
    case 0:
      wire.push_back(static_cast<std::uint8_t>(pc::telnet::kWill + value % 4));
      wire.push_back(value);
      break;
    case 1:
      wire.push_back(pc::telnet::kSb);
      for (std::uint8_t i = 0; i <= value % 8; ++i)
        pc::TelnetEncodeByte(static_cast<std::uint8_t>(value * 37 + i), wire);
      wire.push_back(pc::telnet::kIac);
      wire.push_back(pc::telnet::kSe);
      break;
    default:
      wire.push_back(static_cast<std::uint8_t>(pc::telnet::kSe + 1 + value % 9));  // 241 to 249
      break;
  }
}

// Pairs of (kind, value): kinds 0-4 send value as data, 5-7 a command. The
// expected data is what was sent, less a NUL or LF sent right after a CR.
void CheckRoundTrip(const std::uint8_t* data, std::size_t size) {
  Bytes wire = pc::TelnetGreeting();
  Bytes expected;
  bool afterCr = false;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint8_t kind = data[i] % 8;
    const std::uint8_t value = data[i + 1];
    if (kind >= 5) {
      AppendCommand(kind, value, wire);
      afterCr = false;
      continue;
    }
    pc::TelnetEncodeByte(value, wire);
    if (!(afterCr && (value == 0 || value == '\n'))) expected.push_back(value);
    afterCr = value == '\r';
  }
  Require(Decode(wire) == expected, "encoded data decodes back around any commands");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes wire(data, data + size);
  Require(Decode(wire).size() <= wire.size(), "decoding never adds bytes");
  CheckRoundTrip(data, size);
  return 0;
}
