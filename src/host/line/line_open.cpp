#include "host/line/line_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "host/line/line_settings.h"
#include "host/line/line_tcp.h"
#include "host/line/line_tty.h"
#include "host/os/door_log.h"
#include "host/os/inherited_fds.h"
#include "host/os/terminal_modes.h"

namespace host::line {

namespace {

// Makes a descriptor non-blocking; its status flags before, or -1 when it is
// no open descriptor.
int MakeNonBlocking(int fd) {
  const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
  return flags;
}

// The same for a descriptor handed over by the BBS, which must be one the
// program was started with.
int MakeHandedOverNonBlocking(int fd) { return os::DescriptorInherited(fd) ? MakeNonBlocking(fd) : -1; }

bool SameTerminal(const Line& line, int fd) {
  struct stat a {
  }, b{};
  for (const os::TerminalModesGuard& saved : line.savedModes)
    if (fstat(saved.Fd(), &a) == 0 && fstat(fd, &b) == 0 && a.st_rdev == b.st_rdev) return true;
  return false;
}

// A terminal behind a handed-over descriptor: raw while the door runs (no
// echo, no line discipline, 8 bits), its modes kept to be put back.
void MakeTerminalRaw(int fd, Line& line) {
  if (!isatty(fd) || SameTerminal(line, fd)) return;
  os::TerminalModesGuard modes;
  if (modes.Save(fd) && modes.SetRaw()) line.savedModes.push_back(std::move(modes));
}

// The descriptor the line runs on, its status flags before made
// non-blocking: its kind noted, a terminal behind it made raw.
bool TakeDescriptor(int fd, int flags, Line& line) {
  if (flags < 0) return false;
  struct stat info {};
  line.fd = fd;
  line.handedFlags = flags;
  line.socket = fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
  line.tty = isatty(fd) != 0;
  MakeTerminalRaw(fd, line);
  return true;
}

bool OpenHandedOver(int fd, Line& line) { return TakeDescriptor(fd, MakeHandedOverNonBlocking(fd), line); }

// What a handed-over connection may be: a socket or a terminal. A file or a
// pipe carries no caller.
bool IsConnection(int fd) {
  struct stat info {};
  return fd >= 0 && fstat(fd, &info) == 0 && (S_ISSOCK(info.st_mode) || isatty(fd));
}

// A file or directory on standard input is no caller of a stdio door.
bool HoldsStoredFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
}

// A stdio line: the caller on standard input and output.
bool OpenStandardStreams(Line& line) {
  if (HoldsStoredFile(STDIN_FILENO) || !OpenHandedOver(STDIN_FILENO, line)) return false;
  line.handedOutFlags = MakeHandedOverNonBlocking(STDOUT_FILENO);
  if (line.handedOutFlags < 0) return false;
  line.outFd = STDOUT_FILENO;
  MakeTerminalRaw(STDOUT_FILENO, line);
  return true;
}

// A serial device: raw 8-bit through termios, carrier from its modem signals.
bool UseAsDevice(Line& line) {
  line.kind = LineKind::device;
  line.tty = true;
  line.modemSignals = SerialHasModemSignals(line.fd);
  return true;
}

// A connection the door makes itself, then a line as fd:N or telnet:N is;
// why it could not be made goes to the log.
bool OpenTcpLine(const std::string& name, const std::optional<TcpAddress>& address, Line& line) {
  std::string failure = "not tcp:HOST:PORT or tcp:HOST:PORT:telnet";
  const int fd = address ? ConnectTcp(*address, failure) : -1;
  if (fd < 0) {
    os::DoorLog("line " + name + ": " + failure);
    return false;
  }
  line.kind = address->telnet ? LineKind::telnet : LineKind::stream;
  line.openedByDriver = true;
  if (TakeDescriptor(fd, MakeNonBlocking(fd), line)) return true;
  close(fd);
  return false;
}

// A serial device the door opens itself.
bool OpenDevice(const std::string& path, Line& line) {
  os::TerminalModesGuard modesBefore;
  line.fd = OpenSerialDevice(path, modesBefore);
  if (line.fd < 0) return false;
  line.openedByDriver = true;
  line.savedModes.push_back(std::move(modesBefore));
  return UseAsDevice(line);
}

}  // namespace

bool OpenLine(const std::string& name, Line& line) {
  const ParsedLine parsed = ParseLineSetting(name);
  switch (parsed.source) {
    case LineSource::serialDescriptor:
      return OpenHandedOver(parsed.fd, line) && SetUpSerialLine(parsed.fd) && UseAsDevice(line);
    case LineSource::standardStreams:
      line.kind = parsed.telnet ? LineKind::telnet : LineKind::stream;
      return OpenStandardStreams(line);
    case LineSource::tcp: return OpenTcpLine(name, parsed.address, line);
    case LineSource::descriptor:
      line.kind = parsed.telnet ? LineKind::telnet : LineKind::stream;
      return IsConnection(parsed.fd) && OpenHandedOver(parsed.fd, line);
    case LineSource::device: return OpenDevice(parsed.path, line);
  }
  return false;
}

}  // namespace host::line
