#pragma once
// Serial devices through termios: the raw line the FOSSIL driver works on,
// its settings, flow control and modem signals.
#include <termios.h>

#include <cstdint>
#include <string>

#include "host/os/terminal_modes.h"

namespace host::line {

// Opens a serial device (or pseudo-terminal) for the door: non-blocking, not
// as controlling terminal, raw 8-bit, modem control kept but DTR left up on
// close. Returns the descriptor, or -1 when it is no terminal or will not open.
// modesBefore keeps the device's modes as the door found them, to be put back
// at the end, but without hang-up on close, so the call outlives the door.
int OpenSerialDevice(const std::string& path, os::TerminalModesGuard& modesBefore);
// Sets an open serial device up the same way; false when it is no terminal.
bool SetUpSerialLine(int fd);

// A FOSSIL line-settings byte in termios terms: speed code, parity, stop and
// data bits.
void ApplyLineSettings(termios& line, std::uint8_t settings);
// The same without the speed: data bits, parity and stop bits only (bits 4
// to 0 of the byte), the speed left as it is.
void ApplyLineFormat(termios& line, std::uint8_t settings);
// FOSSIL flow-control bits: 0 and 3 XON/XOFF out and in, 1 RTS/CTS.
void ApplyFlowControl(termios& line, std::uint8_t flags);

void SerialSetLine(int fd, std::uint8_t settings);
void SerialSetFormat(int fd, std::uint8_t settings);
void SerialSetFlowControl(int fd, std::uint8_t flags);

// Whether the line has modem signals at all (pseudo-terminals have none).
bool SerialHasModemSignals(int fd);
bool SerialCarrier(int fd);
void SerialSetDtr(int fd, bool on);

// Bytes written but still in the kernel's output buffer.
bool SerialOutputPending(int fd);
void SerialDiscardInput(int fd);
void SerialDiscardOutput(int fd);

}  // namespace host::line
