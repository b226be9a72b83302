/*
 * Turns modem operations into driver calls: the function goes in AH, an argument in AL, fossilPort
 * in DX, and the answer comes back in AX. FossilOpen selects the port every later call uses, so it
 * comes first. Block transfers pass the port to the host line directly instead of through
 * registers.
 */
#include "serial/fossil_port.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "host/line/fossil_driver.h"

namespace serial {

std::uint16_t fossilPort = 0;

namespace {

using namespace host::line::fossil;

// One driver call on the selected port; returns AX.
std::uint16_t CallDriver(std::uint8_t function, std::uint8_t al = 0) {
  pc::Registers regs;
  regs.setAh(function);
  regs.setAl(al);
  regs.dx = fossilPort;
  host::line::FossilInterrupt(regs);
  return regs.ax;
}

// Bits 7 to 5 of the line-settings byte. 57600 has no code of its own and
// shares 300's; any other speed gets 19200's.
std::uint8_t SpeedCode(std::uint16_t speed) {
  switch (speed) {
    case 300:
    case 57600: return 0x40;
    case 600: return 0x60;
    case 1200: return 0x80;
    case 2400: return 0xA0;
    case 4800: return 0xC0;
    case 9600: return 0xE0;
    case 38400: return 0x20;
    default: return 0x00;
  }
}

// Either letter case is taken; anything but O or E counts as no parity.
std::uint8_t ParityBits(char parity) {
  switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'O': return 0x08;
    case 'E': return 0x18;
    default: return 0x00;
  }
}

}  // namespace

std::uint8_t LineSettingsByte(std::uint16_t speed, std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
  // Data bits less 5 fill bits 0 and 1, stop bits less 1 go to bit 2: 9600 baud with 8 data bits,
  // no parity and 1 stop bit gives 3 | 0 | 0 | 0xE0 = 0xE3.
  const unsigned frame = static_cast<unsigned>(dataBits - 5) | static_cast<unsigned>((stopBits - 1) * 4);
  return static_cast<std::uint8_t>(frame | ParityBits(parity) | SpeedCode(speed));
}

bool FossilOpen(std::uint8_t comPort) {
  // COM ports count from 1, driver ports from 0. The selection stays even when the driver does not
  // answer with its signature.
  fossilPort = static_cast<std::uint8_t>(comPort - 1);
  return CallDriver(kInit) == kSignature;
}

void FossilClose() { CallDriver(kDeinit); }

void FossilSetLine(std::uint16_t speed, std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
  if (speed == 0) return;
  CallDriver(kSetLine, LineSettingsByte(speed, dataBits, parity, stopBits));
}

void FossilSetLineFormat(std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
  // This call numbers the parities instead of using the settings byte's bits: 7 data bits, even
  // parity and 1 stop bit give BX 0x0200 and 2 in the high byte of CX.
  const std::uint8_t parityCode = ParityBits(parity) == 0x08 ? 1 : ParityBits(parity) == 0x18 ? 2 : 0;
  pc::Registers regs;
  regs.setAh(kExtendedLineControl);
  regs.bx = static_cast<std::uint16_t>(parityCode << 8 | (stopBits - 1));
  regs.cx = static_cast<std::uint16_t>((dataBits - 5) << 8 | kKeepBitRate);
  regs.dx = fossilPort;
  host::line::FossilInterrupt(regs);
}

bool SpeedHasLineCode(std::int32_t speed) {
  // 57600 is left out because SpeedCode gives it the code of 300; 19200 is in, as SpeedCode's
  // default is its code.
  static constexpr std::int32_t kCarried[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
  return std::ranges::find(kCarried, speed) != std::end(kCarried);
}

void FossilSend(std::uint8_t ch) { CallDriver(kTransmitNoWait, ch); }

std::size_t FossilSendBytes(std::string_view bytes) {
  return host::line::FossilSendBlock(fossilPort, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::uint8_t FossilReceive() { return static_cast<std::uint8_t>(CallDriver(kReceive) & 0xFF); }

std::string_view FossilReceiveRun(std::size_t most, bool (*endsRun)(std::uint8_t)) {
  // Asked after every key of a chat: the room is kept, so that a run costs
  // no allocation.
  static std::vector<std::uint8_t> room;
  // The room only grows, so the count taken, not its size, bounds the view returned.
  room.resize(std::max(room.size(), most));
  const std::size_t taken = host::line::FossilReceiveRun(fossilPort, room.data(), most, endsRun);
  return {reinterpret_cast<const char*>(room.data()), taken};
}

bool FossilCarrier() { return (CallDriver(kStatus) & kStatusCarrier) != 0; }

bool FossilDataReady() { return (CallDriver(kStatus) & kStatusDataReady) != 0; }

void FossilSetDtr(bool on) { CallDriver(kSetDtr, on ? 1 : 0); }

void FossilFlowControl(bool on) { CallDriver(kFlowControl, on ? 0xFF : 0x00); }

void FossilPurgeOutput() { CallDriver(kPurgeOutput); }

void FossilPurgeInput() { CallDriver(kPurgeInput); }

// Changes the selection only; the driver is not called, so an open port is not closed by this.
void ResetFossilPort() { fossilPort = 0; }

}  // namespace serial
