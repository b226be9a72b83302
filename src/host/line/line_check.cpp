#include "host/line/line_check.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "host/line/line_settings.h"
#include "host/line/line_tcp.h"
#include "host/os/inherited_fds.h"

namespace host::line {

namespace {

enum class Needs { connection, terminal };

// What kind of file a descriptor is open on; empty when it is not open, or
// was not open when the program started (then it is none the BBS handed over).
std::string KindOf(int fd) {
  struct stat info {};
  if (!os::DescriptorInherited(fd) || fstat(fd, &info) != 0) return {};
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (isatty(fd)) return "a terminal";
  if (S_ISFIFO(info.st_mode)) return "a pipe";
  if (S_ISREG(info.st_mode)) return "a regular file";
  if (S_ISDIR(info.st_mode)) return "a directory";
  return "a device that is no terminal";
}

// A handed-over descriptor: a socket or a terminal for a connection, a
// terminal for a serial device.
LineInspection InspectDescriptor(LineInspection line, int fd, Needs needs) {
  const std::string kind = KindOf(fd);
  if (fd < 0) {
    line.found = "no descriptor number";
  } else if (kind.empty()) {
    line.found = "descriptor " + std::to_string(fd) + ", not open";
  } else {
    line.found = "descriptor " + std::to_string(fd) + ", " + kind;
    line.usable = kind == "a terminal" || (needs == Needs::connection && kind == "a socket");
    if (!line.usable) line.found += needs == Needs::terminal ? ", not a serial device" : ", not a connection";
  }
  return line;
}

LineInspection InspectStandardStreams(LineInspection line) {
  const std::string in = KindOf(STDIN_FILENO);
  const std::string out = KindOf(STDOUT_FILENO);
  line.usable = !in.empty() && !out.empty() && in != "a regular file" && in != "a directory";
  line.found = "standard input " + (in.empty() ? std::string("closed") : in) + ", standard output " +
               (out.empty() ? std::string("closed") : out);
  return line;
}

// Only the form is checked: the address is not contacted.
LineInspection InspectTcp(LineInspection line, const std::optional<TcpAddress>& address) {
  line.usable = address.has_value();
  line.found = address ? "a connection to " + address->host + " port " + address->port +
                             (address->telnet ? ", telnet" : ", raw bytes") + ", made at start"
                       : "not tcp:HOST:PORT or tcp:HOST:PORT:telnet";
  return line;
}

// Whether a character device is a terminal, learnt without opening it (an
// open could raise DTR on a serial port): the kernel files it under the tty
// class, or it is a pseudo-terminal's slave (majors 136 to 143).
bool TerminalDevice(dev_t device) {
  constexpr unsigned kFirstPtyMajor = 136, kLastPtyMajor = 143;
  if (major(device) >= kFirstPtyMajor && major(device) <= kLastPtyMajor) return true;
  const std::string node = "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::error_code error;
  return std::filesystem::canonical(node + "/subsystem", error).filename() == "tty";
}

LineInspection InspectDevice(LineInspection line) {
  struct stat info {};
  if (stat(line.setting.c_str(), &info) != 0) {
    line.found = std::string("a device that cannot be found: ") + std::strerror(errno);
  } else if (!S_ISCHR(info.st_mode) || !TerminalDevice(info.st_rdev)) {
    line.found = "not a terminal device";
  } else if (access(line.setting.c_str(), R_OK | W_OK) != 0) {
    line.found = std::string("a device the door may not read and write: ") + std::strerror(errno);
  } else {
    line.found = "a terminal device, readable and writable";
    line.usable = true;
  }
  return line;
}

}  // namespace

LineInspection InspectLine(std::uint16_t port) {
  LineInspection line;
  line.setting = LineSetting(port);
  const ParsedLine parsed = ParseLineSetting(line.setting);
  switch (parsed.source) {
    case LineSource::standardStreams: return InspectStandardStreams(line);
    case LineSource::tcp: return InspectTcp(line, parsed.address);
    case LineSource::descriptor: return InspectDescriptor(line, parsed.fd, Needs::connection);
    case LineSource::serialDescriptor: return InspectDescriptor(line, parsed.fd, Needs::terminal);
    case LineSource::device: return InspectDevice(line);
  }
  return line;
}

}  // namespace host::line
