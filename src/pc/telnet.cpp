/*
 * Runs each network byte through a state machine that yields a data byte or -1, and doubles 255 on
 * the way out. An option command spans three calls: IAC, the verb kept in the decoder, then the
 * option byte, whose answer is queued in replies. Nothing here sends or empties that queue; its
 * owner does both.
 */
#include "pc/telnet.h"

namespace pc {

namespace {

int DecodeData(TelnetDecoder& decoder, std::uint8_t byte) {
  if (byte == telnet::kIac) {
    decoder.state = TelnetState::command;
    return -1;
  }
  // The CR is delivered at once and only the byte after it may be dropped, so CR LF yields a
  // single 13.
  decoder.state = byte == '\r' ? TelnetState::afterCr : TelnetState::data;
  return byte;
}

int DecodeCommand(TelnetDecoder& decoder, std::uint8_t byte) {
  switch (byte) {
    case telnet::kIac: decoder.state = TelnetState::data; return telnet::kIac;
    case telnet::kSb: decoder.state = TelnetState::subnegotiation; return -1;
    case telnet::kWill:
    case telnet::kWont:
    case telnet::kDo:
    case telnet::kDont:
      decoder.state = TelnetState::option;
      decoder.verb = byte;
      return -1;
    default:  // NOP, GA, a stray SE and the other two-byte commands
      decoder.state = TelnetState::data;
      return -1;
  }
}

// Must name the same options as TelnetGreeting: one announced there but absent here would be
// answered WONT when the client agrees with DO.
bool OfferedByDoor(std::uint8_t option) {
  return option == telnet::kOptionEcho || option == telnet::kOptionSuppressGoAhead;
}

void RefuseOnce(TelnetDecoder& decoder, std::bitset<256>& refused, std::uint8_t verb, std::uint8_t option) {
  // The bit is never cleared, so a second DO 24 gets no reply.
  if (refused[option]) return;
  refused[option] = true;
  decoder.replies.insert(decoder.replies.end(), {telnet::kIac, verb, option});
}

void AnswerOption(TelnetDecoder& decoder, std::uint8_t option) {
  switch (decoder.verb) {
    case telnet::kDo:
      // DO of an offered option accepts the greeting's WILL and needs no answer.
      if (!OfferedByDoor(option)) RefuseOnce(decoder, decoder.refusedDo, telnet::kWont, option);
      break;
    case telnet::kDont:
      if (OfferedByDoor(option)) RefuseOnce(decoder, decoder.refusedDo, telnet::kWont, option);
      break;
    case telnet::kWill: RefuseOnce(decoder, decoder.refusedWill, telnet::kDont, option); break;
    default:  // WONT: the client's side stays off, as the door wants it
      break;
  }
}

}  // namespace

int TelnetDecodeByte(TelnetDecoder& decoder, std::uint8_t byte) {
  switch (decoder.state) {
    case TelnetState::data: return DecodeData(decoder, byte);
    case TelnetState::afterCr:
      if (byte == '\0' || byte == '\n') {
        decoder.state = TelnetState::data;
        return -1;
      }
      // A second CR keeps the state at afterCr, and an IAC still starts a command.
      return DecodeData(decoder, byte);
    case TelnetState::command: return DecodeCommand(decoder, byte);
    case TelnetState::option:
      decoder.state = TelnetState::data;
      AnswerOption(decoder, byte);
      return -1;
    case TelnetState::subnegotiation:
      if (byte == telnet::kIac) decoder.state = TelnetState::subnegotiationIac;
      return -1;
    case TelnetState::subnegotiationIac:
      // Only IAC SE ends the skipped block; a doubled IAC is content and returns to skipping.
      decoder.state = byte == telnet::kSe ? TelnetState::data : TelnetState::subnegotiation;
      return -1;
  }
  return -1;
}

void TelnetEncodeByte(std::uint8_t byte, std::vector<std::uint8_t>& out) {
  if (byte == telnet::kIac) out.push_back(telnet::kIac);
  out.push_back(byte);
}

std::vector<std::uint8_t> TelnetGreeting() {
  return {telnet::kIac, telnet::kWill, telnet::kOptionEcho,
          telnet::kIac, telnet::kWill, telnet::kOptionSuppressGoAhead};
}

}  // namespace pc
