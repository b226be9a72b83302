#pragma once
// The FOSSIL serial driver (interrupt 14h): one call per operation, function
// number in AH, port in DX. Behind it stand the Linux line drivers chosen by
// DOOR_COM<n> or named by the drop file: a serial device, "fd:N",
// "telnet:N", "serial:N", "stdio", "stdio:telnet" or "tcp:HOST:PORT[:telnet]".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/registers.h"

namespace host::line {

// The FOSSIL interface both sides speak: function numbers (AH), the
// signature initialising answers, and the bits of the status word.
namespace fossil {
inline constexpr std::uint8_t kSetLine = 0x00;
inline constexpr std::uint8_t kReceive = 0x02;
inline constexpr std::uint8_t kStatus = 0x03;
inline constexpr std::uint8_t kInit = 0x04;
inline constexpr std::uint8_t kDeinit = 0x05;
inline constexpr std::uint8_t kSetDtr = 0x06;
inline constexpr std::uint8_t kPurgeOutput = 0x09;
inline constexpr std::uint8_t kPurgeInput = 0x0A;
inline constexpr std::uint8_t kTransmitNoWait = 0x0B;
inline constexpr std::uint8_t kFlowControl = 0x0F;
// Extended line control (FOSSIL revision 5): BH parity (0 none, 1 odd,
// 2 even), BL stop bits (0 one, 1 two), CH word length (0 five to 3 eight),
// CL the bit rate: kKeepBitRate, the line's speed left as it is (the only
// rate the Linux driver takes).
inline constexpr std::uint8_t kExtendedLineControl = 0x1E;
inline constexpr std::uint8_t kKeepBitRate = 0xFF;

inline constexpr std::uint16_t kSignature = 0x1954;

inline constexpr std::uint16_t kStatusAlwaysSet = 0x0008;
inline constexpr std::uint16_t kStatusCarrier = 0x0080;
inline constexpr std::uint16_t kStatusDataReady = 0x0100;
inline constexpr std::uint16_t kStatusTransmitRoom = 0x2000;
inline constexpr std::uint16_t kStatusTransmitEmpty = 0x4000;
}  // namespace fossil

class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  virtual void Call(pc::Registers& regs) = 0;
  // Sends a block of bytes on the port; returns how many of its first bytes
  // were taken. A driver that takes no blocks gets one transmit call (0Bh)
  // per byte, up to the first one it refuses.
  virtual std::size_t Send(std::uint16_t port, const std::uint8_t* data, std::size_t size);
  // Takes bytes already received on the port, without waiting, up to size of
  // them and up to the first for which endsRun is true (left to be received
  // next); returns how many were taken. A driver without such a buffer takes
  // none, and its bytes come one receive call (02h) at a time.
  virtual std::size_t ReceiveRun(std::uint16_t port, std::uint8_t* data, std::size_t size,
                                 bool (*endsRun)(std::uint8_t));
};

// Issues one FOSSIL call to the installed driver.
void FossilInterrupt(pc::Registers& regs);

// Sends the bytes on the port through the installed driver, as a block.
std::size_t FossilSendBlock(std::uint16_t port, const std::uint8_t* data, std::size_t size);

// Takes a run of bytes already received on the port through the installed
// driver, as FossilDriver::ReceiveRun does.
std::size_t FossilReceiveRun(std::uint16_t port, std::uint8_t* data, std::size_t size, bool (*endsRun)(std::uint8_t));

// Replaces the driver (tests); nullptr gives back the Linux driver.
void SetFossilDriver(FossilDriver* driver);

// Writes queued output of every open line as far as each line takes it now.
void ServiceLines();

// Descriptors of the open lines, for the idle wait: readable input and, when
// output is queued, writability. Filled anew in storage kept between waits.
struct LinePoll {
  int fd;
  bool wantWrite;
};
const std::vector<LinePoll>& LineDescriptors();

// A line that a read found drained is read again only after a wait: the
// descriptor that a poll found readable (or hung up) ...
void LineReadable(int fd);
// ... or every line, after a wait that did not watch their input.
void LinesMayHaveInput();

// Whether an open line has modem signals, whose carrier can only be learnt
// by asking.
bool LineCarrierToAsk();

// Milliseconds until a line whose full queue refuses output reaches its
// stall bound and is hung up; -1 when no line is stalled.
int LineStallLeft();

}  // namespace host::line
