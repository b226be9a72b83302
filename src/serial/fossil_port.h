#pragma once
// The modem line through the FOSSIL driver: each operation is one driver
// call on the port selected by FossilOpen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serial {

// FOSSIL port number, 0 for COM1; passed in DX with every call.
extern std::uint16_t fossilPort;

bool FossilOpen(std::uint8_t comPort);
void FossilClose();
void FossilSetLine(std::uint16_t speed, std::uint8_t dataBits, char parity, std::uint8_t stopBits);
// Data bits, parity and stop bits alone, the line's speed kept (FOSSIL
// extended line control): for a speed the line-settings byte cannot carry.
void FossilSetLineFormat(std::uint8_t dataBits, char parity, std::uint8_t stopBits);
// Whether the line-settings byte has a code of its own for the speed (300
// to 38400 baud).
bool SpeedHasLineCode(std::int32_t speed);
void FossilSend(std::uint8_t ch);
// Sends the bytes as one block, where the driver takes blocks; returns how
// many the driver took: fewer while its queue is full, none once the line is
// gone.
std::size_t FossilSendBytes(std::string_view bytes);
std::uint8_t FossilReceive();
// The bytes already received, taken at once without waiting: at most `most`,
// up to the first for which endsRun is true, which is left for the next
// receive. Empty where the driver takes bytes only one at a time. The bytes
// stay valid until the next call.
std::string_view FossilReceiveRun(std::size_t most, bool (*endsRun)(std::uint8_t));
bool FossilCarrier();
bool FossilDataReady();
void FossilSetDtr(bool on);
void FossilFlowControl(bool on);
void FossilPurgeOutput();
void FossilPurgeInput();

// Back to the state at program start: port 0 selected (tests).
void ResetFossilPort();

// The line-settings byte of FOSSIL function 00h; speed is not 0.
std::uint8_t LineSettingsByte(std::uint16_t speed, std::uint8_t dataBits, char parity, std::uint8_t stopBits);

}  // namespace serial
