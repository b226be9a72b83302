#pragma once
// Which line stands behind each COM port: the environment's DOOR_COM<n>
// ("/dev/ttyS0", "fd:N", "telnet:N", "stdio", "stdio:telnet"), or a line
// that a drop file names itself (DOOR32.SYS hands over a descriptor), which
// takes the place of the environment's.
#include <cstdint>
#include <string>
#include <string_view>

namespace host::line {

// The line setting of a FOSSIL port (0 for COM1); /dev/ttyS<port> when
// nothing names one.
std::string LineSetting(std::uint16_t port);

// The port's line, named by the program: "telnet:N" for a connection
// handed over as descriptor N, "serial:N" for a serial device handed over
// as descriptor N.
void AssignLine(std::uint16_t port, std::string_view setting);

// The descriptor number of "fd:N", "telnet:N" or "serial:N" (the text after
// the colon); -1 when the text is none.
int DescriptorNumber(std::string_view text);

// A stdio line: the caller on standard input and output, as raw bytes
// ("stdio") or speaking telnet ("stdio:telnet").
enum class StdioSetting { none, raw, telnet };
StdioSetting StdioSettingOf(std::string_view setting);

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
