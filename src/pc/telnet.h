#pragma once
// The telnet protocol as the "telnet:N" line speaks it: a decoder that turns
// the bytes from the network into the caller's data bytes, and an encoder
// for the bytes sent. Pure state machines, independent of any descriptor.
#include <bitset>
#include <cstdint>
#include <vector>

namespace pc {

namespace telnet {
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kOptionEcho = 1;
constexpr std::uint8_t kOptionSuppressGoAhead = 3;
}  // namespace telnet

// Where the decoder stands between two bytes; kept across reads, so a
// sequence split over several reads is decoded as if it came whole.
enum class TelnetState : std::uint8_t {
  data,     // plain data
  afterCr,  // a CR was delivered; a NUL or LF right after it is dropped
  command,  // after IAC
  option,   // after IAC WILL/WONT/DO/DONT: the option byte follows
  subnegotiation,
  subnegotiationIac,  // IAC inside a subnegotiation
};

struct TelnetDecoder {
  TelnetState state = TelnetState::data;
  std::uint8_t verb = 0;  // WILL, WONT, DO or DONT, while its option byte is awaited
  // The door's answers to the other side's option commands, for the driver
  // to send: refusals, each at most once per option and side, so that two
  // programs that refuse each other never loop.
  std::vector<std::uint8_t> replies;
  std::bitset<256> refusedDo;    // WONT sent: an option the door will not do
  std::bitset<256> refusedWill;  // DONT sent: an option the client may not do
};

// Feeds one byte from the network; returns the data byte it yields, or -1
// when it belongs to a command (or is the NUL/LF after a CR). An option
// command gets its answer in replies: DO of an option the door did not offer
// and DONT of one it offered are answered WONT, WILL is answered DONT (the
// door wants nothing of the client's side), WONT needs no answer.
int TelnetDecodeByte(TelnetDecoder& decoder, std::uint8_t byte);

// Appends the bytes that carry one data byte: 255 goes out doubled.
void TelnetEncodeByte(std::uint8_t byte, std::vector<std::uint8_t>& out);

// What the door announces when a telnet line opens: it echoes and suppresses
// go-ahead, so the caller's client sends each key as it is typed.
std::vector<std::uint8_t> TelnetGreeting();

}  // namespace pc
