#pragma once
// Which line stands behind each COM port: the environment's DOOR_COM<n>
// ("/dev/ttyS0", "fd:N", "telnet:N", "stdio", "stdio:telnet"), or a line
// that a drop file offers (DOOR32.SYS hands over a descriptor), which the
// sysop's DOOR_COM<n> overrides. The caller's character set (DOOR_CHARSET)
// and what the caller's DEL means (DOOR_DEL).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/line/line_tcp.h"

namespace host::line {

// The line setting of a FOSSIL port (0 for COM1); /dev/ttyS<port> when
// nothing names one.
std::string LineSetting(std::uint16_t port);

// Who named a port's line: the sysop's DOOR_COM<n>, the drop file (a line
// it offered, with DOOR_COM<n> unset), or nobody (the default device).
enum class LineOrigin : std::uint8_t { environment, dropFile, unset };
LineOrigin LineOriginOf(std::uint16_t port);

// The port's line as a drop file offers it: "telnet:N" for a connection
// handed over as descriptor N, "serial:N" for a serial device handed over
// as descriptor N. A DOOR_COM<n> the sysop sets wins over it.
void OfferLine(std::uint16_t port, std::string_view setting);
// The line the drop file offered for the port, if it offered one.
std::optional<std::string> OfferedLine(std::uint16_t port);

// Whether an offered line names a descriptor the door was started with: a
// number above 0 (BBS packages write 0 or -1 when they pass none) that was
// open at the start.
bool OfferedDescriptorOpen(std::uint16_t port);

// What a line setting names, read in one place for the line's open and the
// set-up check alike.
enum class LineSource : std::uint8_t {
  device,            // a path: a serial device through termios
  standardStreams,   // "stdio", "stdio:telnet": the caller on standard input and output
  descriptor,        // "fd:N", "telnet:N": a connection handed over as descriptor N
  serialDescriptor,  // "serial:N": a serial device handed over as descriptor N
  tcp,               // "tcp:HOST:PORT[:telnet]": a connection the door makes
};
struct ParsedLine {
  LineSource source = LineSource::device;
  bool telnet = false;                // the connection speaks telnet
  int fd = -1;                        // a handed-over descriptor; -1 when the number is none
  std::string path;                   // a device's path
  std::optional<TcpAddress> address;  // a tcp: line's address; none when malformed
};
ParsedLine ParseLineSetting(std::string_view setting);

// Whether the environment puts a caller on standard input and output (some
// DOOR_COM<n> is a stdio line): the local console must then leave them alone.
bool CallerOnStandardStreams();

// DOOR_CHARSET=utf8 (or utf-8, in either case); otherwise, and by default
// (cp437), the line carries code page 437.
bool CallerSpeaksUtf8();

// What the caller's DEL (7Fh) means, by DOOR_DEL: delete (the Delete key),
// backspace (the Backspace key, as xterm and PuTTY send it) or automatic
// (auto, the default: the door tells by what else the caller sends).
enum class DelSetting : std::uint8_t { automatic, deletes, backspace };
DelSetting CallerDelSetting();

// A setting of a few named values, as the environment gives it.
struct ChoiceSettingValue {
  std::string_view variable;  // "DOOR_CHARSET"
  std::string_view allowed;   // "cp437 or utf8"
  std::string value;          // as set; empty when unset or empty
  bool known = true;          // unset, empty or one of the allowed values
};
// DOOR_CHARSET and DOOR_DEL, in that order.
ChoiceSettingValue CharsetSettingValue();
ChoiceSettingValue DelSettingValue();
// The first of them whose value is none the door knows: a run never takes
// it silently for the default.
std::optional<ChoiceSettingValue> UnknownLineSetting();

// Forgets the offered lines (tests).
void ClearOfferedLines();

}  // namespace host::line
