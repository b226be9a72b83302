#pragma once
// Which line stands behind each COM port: the environment's DOOR_COM<n>
// ("/dev/ttyS0", "fd:N", "telnet:N", "stdio", "stdio:telnet"), or a line
// that a drop file names itself (DOOR32.SYS hands over a descriptor), which
// takes the place of the environment's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/line/line_tcp.h"

namespace host::line {

// The line setting of a FOSSIL port (0 for COM1); /dev/ttyS<port> when
// nothing names one.
std::string LineSetting(std::uint16_t port);

// The port's line, named by the program: "telnet:N" for a connection
// handed over as descriptor N, "serial:N" for a serial device handed over
// as descriptor N.
void AssignLine(std::uint16_t port, std::string_view setting);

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
// (auto, the default, and any other value: the door tells by what else the
// caller sends).
enum class DelSetting : std::uint8_t { automatic, deletes, backspace };
DelSetting CallerDelSetting();

// Forgets the assigned lines (tests).
void ClearAssignedLines();

}  // namespace host::line
