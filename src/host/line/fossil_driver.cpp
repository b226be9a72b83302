#include "host/line/fossil_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/line/line_settings.h"
#include "host/line/line_table.h"
#include "host/line/line_tcp.h"
#include "host/line/line_tty.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/inherited_fds.h"
#include "host/os/output_queue.h"
#include "pc/caller_charset.h"
#include "pc/telnet.h"

namespace host::line {

namespace {

// Transmitted bytes gather in the queue; a write is tried at every other
// driver call and each time another chunk has gathered: a large one while
// the line takes all it is given, so that a long output goes in few writes,
// a small one once the line was found full, so that a slow line is offered
// bytes often and a line that takes nothing costs no write per text.
constexpr std::size_t kTransmitChunk = 1024;
constexpr std::size_t kFastTransmitChunk = 16384;
// Input is read from the line only while the buffer holds less than this.
constexpr std::size_t kInputLimit = 16384;
// How long a receive waits between looks at the carrier.
constexpr int kReceivePollMs = 100;
// Bytes sent while this much output is queued are refused until the line has
// taken some of it, so a caller who reads nothing cannot make the queue grow
// without bound.
constexpr std::size_t kOutputLimit = 4u << 20;

LineTable table;

// How long de-initialising a port waits for its queued output to drain.
constexpr unsigned kDrainBoundMs = 3000;
// How long a line may refuse bytes, its queue at the limit, before it is hung
// up.
constexpr unsigned kStallBoundMs = 60000;

bool Pending(const Line& line) { return !line.output.Empty(); }

std::size_t QueuedBytes(const Line& line) { return line.output.Size(); }

bool Usable(const Line& line) { return line.fd >= 0 && !line.gone; }

int OutFd(const Line& line) { return line.outFd >= 0 ? line.outFd : line.fd; }

bool StandardStreams(const Line& line) { return line.outFd >= 0; }

void DropOutput(Line& line) { line.output.Clear(); }

void MarkGone(Line& line) {
  line.gone = true;
  DropOutput(line);
}

// Standard input and output are not closed but pointed at /dev/null, so that
// no file opened later takes their numbers.
void ReleaseStandardStreams(Line& line) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd : {line.fd, line.outFd}) {
    if (null >= 0) dup2(null, fd);
  }
  if (null >= 0) close(null);
  line.outFd = -1;
}

// The terminal modes and status flags the line changed put back as they were.
void RestoreDescriptors(Line& line) {
  line.savedModes.clear();  // each guard puts its terminal's modes back
  if (line.handedFlags >= 0) fcntl(line.fd, F_SETFL, line.handedFlags);
  if (line.handedOutFlags >= 0) fcntl(line.outFd, F_SETFL, line.handedOutFlags);
  line.handedFlags = line.handedOutFlags = -1;
}

void CloseDescriptor(Line& line) {
  if (line.fd < 0) return;
  RestoreDescriptors(line);
  if (StandardStreams(line)) {
    ReleaseStandardStreams(line);
  } else {
    close(line.fd);
  }
  line.fd = -1;
}

// Lowering DTR on a line without modem signals: the connection is ended for
// the other side too, even where the BBS still holds a copy of the socket.
void HangUp(Line& line) {
  if (line.socket) shutdown(line.fd, SHUT_RDWR);
  CloseDescriptor(line);
  MarkGone(line);
}

ssize_t WriteSome(const Line& line, const std::uint8_t* data, std::size_t size) {
  if (line.socket && !StandardStreams(line)) return send(line.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  return write(OutFd(line), data, size);
}

// Writes as much queued output as the line takes now.
void Flush(Line& line) {
  if (!Usable(line)) return;
  const os::FlushResult result =
      line.output.Flush([&line](const std::uint8_t* data, std::size_t size) { return WriteSome(line, data, size); });
  if (result == os::FlushResult::failed) MarkGone(line);
  line.blocked = result == os::FlushResult::full;
}

// Bytes as they go on the line: a 255 doubled on a telnet line.
void QueueOnLine(Line& line, const std::uint8_t* data, std::size_t size) {
  if (line.kind != LineKind::telnet) {
    line.output.Append(data, size);
    return;
  }
  std::vector<std::uint8_t> encoded;
  encoded.reserve(size);
  for (std::size_t i = 0; i < size; ++i) pc::TelnetEncodeByte(data[i], encoded);
  line.output.Append(encoded);
}

// Code page 437 bytes in the caller's character set.
void Queue(Line& line, const std::uint8_t* data, std::size_t size) {
  if (!line.utf8) {
    QueueOnLine(line, data, size);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::string units = pc::Utf8ForCaller(data[i]);
    QueueOnLine(line, reinterpret_cast<const std::uint8_t*>(units.data()), units.size());
  }
}

// A data byte from the caller, in the caller's character set.
void Take(Line& line, std::uint8_t byte) {
  const int ch = line.utf8 ? pc::Cp437FromCaller(line.utf8Decoder, byte) : byte;
  if (ch >= 0) line.input.push_back(static_cast<std::uint8_t>(ch));
}

// What a read got: taken whole where no decoder stands between the line and
// the door, byte by byte through the telnet or UTF-8 decoder otherwise.
void Deliver(Line& line, const std::uint8_t* data, std::size_t size) {
  if (line.kind != LineKind::telnet && !line.utf8) {
    line.input.append(data, size);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (line.kind != LineKind::telnet) {
      Take(line, data[i]);
    } else if (const int byte = pc::TelnetDecodeByte(line.decoder, data[i]); byte >= 0) {
      Take(line, static_cast<std::uint8_t>(byte));
    }
  }
  std::vector<std::uint8_t>& replies = line.decoder.replies;
  line.output.Append(replies);
  replies.clear();
}

// Takes what the line has ready into the input buffer without waiting (every
// line is non-blocking, so the read itself tells, with no poll before it);
// true when something was read. A line that reads as ended is gone. A read
// that finds nothing, or less than it asked for, leaves the line drained: it
// is not read again until a wait has found it readable, so that a key costs
// a read, its echo and the poll, as an echo program's does.
bool Fill(Line& line) {
  if (!Usable(line) || line.drained || line.input.size() >= kInputLimit) return false;
  std::uint8_t buffer[4096];
  const ssize_t got = read(line.fd, buffer, sizeof buffer);
  if (got > 0) {
    line.drained = static_cast<std::size_t>(got) < sizeof buffer;
    Deliver(line, buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) MarkGone(line);
  line.drained = got < 0 && errno != EINTR;
  return false;
}

bool Carrier(const Line& line) { return Usable(line) && (!line.modemSignals || SerialCarrier(line.fd)); }

// Waits until the line can be read (or written, while output is queued).
void WaitForLine(const Line& line, int timeoutMs) {
  pollfd wait[2] = {{line.fd, POLLIN, 0}, {OutFd(line), POLLOUT, 0}};
  os::PollFor(wait, Pending(line) ? 2 : 1, timeoutMs);
}

std::uint8_t Receive(Line& line) {
  for (;;) {
    if (line.input.empty()) {
      if (!line.blocked) Flush(line);
      Fill(line);
    }
    if (!line.input.empty()) {
      const std::uint8_t byte = line.input.front();
      line.input.consume(1);
      return byte;
    }
    if (!Carrier(line)) return 0;
    WaitForLine(line, kReceivePollMs);
    line.blocked = line.drained = false;
  }
}

// The input buffer's first bytes, up to the first that ends the run.
std::size_t TakeRun(Line& line, std::uint8_t* data, std::size_t size, bool (*endsRun)(std::uint8_t)) {
  const std::uint8_t* from = line.input.data();
  const std::size_t most = std::min(size, line.input.size());
  std::size_t taken = 0;
  while (taken < most && !endsRun(from[taken])) ++taken;
  std::copy(from, from + taken, data);
  line.input.consume(taken);
  return taken;
}

// Bytes already buffered answer at once; the line is asked only when the
// buffer is empty, so a caller's burst costs one read per 4 KiB, not a poll
// per byte.
std::uint16_t Status(Line& line) {
  if (line.input.empty()) Fill(line);
  std::uint16_t status = fossil::kStatusTransmitRoom | fossil::kStatusAlwaysSet;
  if (!line.input.empty()) status |= fossil::kStatusDataReady;
  if (!Pending(line)) status |= fossil::kStatusTransmitEmpty;
  if (Carrier(line)) status |= fossil::kStatusCarrier;
  return status;
}

void PurgeInput(Line& line) {
  line.input.clear();
  line.drained = false;
  if (!Usable(line)) return;
  if (line.tty) {
    SerialDiscardInput(line.fd);
    return;
  }
  for (std::size_t rounds = 0; rounds < 256 && Fill(line); ++rounds) line.input.clear();
}

void PurgeOutput(Line& line) {
  DropOutput(line);
  if (Usable(line) && line.tty) SerialDiscardOutput(OutFd(line));
}

void SetDtr(Line& line, bool on) {
  if (!Usable(line)) return;
  if (line.modemSignals) {
    SerialSetDtr(line.fd, on);
  } else if (!on) {
    HangUp(line);
  }
}

// What is left of the stall bound of a line whose full queue has refused
// bytes; -1 while it takes them.
std::int64_t StallLeft(const Line& line) {
  if (line.fullSince < 0 || QueuedBytes(line) < kOutputLimit) return -1;
  return std::max<std::int64_t>(line.fullSince + kStallBoundMs - os::MonotonicMs(), 0);
}

// A line that has refused bytes for the stall bound is hung up.
void HangUpWhenStalled(Line& line) {
  if (Usable(line) && StallLeft(line) == 0) HangUp(line);
}

// A full queue refuses bytes.
void Refused(Line& line) {
  if (line.fullSince < 0) line.fullSince = os::MonotonicMs();
  HangUpWhenStalled(line);
}

// Gives the queued output (and a terminal's kernel buffer) time to reach the
// caller, within the bound; a line that is gone, or a signal that ends the
// run, ends the wait at once.
void Drain(Line& line) {
  const std::int64_t deadline = os::MonotonicMs() + kDrainBoundMs;
  for (;;) {
    Flush(line);
    const bool kernelPending = Usable(line) && line.tty && SerialOutputPending(OutFd(line));
    if (!Pending(line) && !kernelPending) return;
    if (os::StopSignalled()) break;
    const std::int64_t left = deadline - os::MonotonicMs();
    if (left <= 0) break;
    if (Pending(line)) {
      pollfd wait{OutFd(line), POLLOUT, 0};
      os::PollFor(&wait, 1, static_cast<int>(left));
    } else {
      os::PollFor(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, 10)));
    }
  }
  if (Usable(line) && line.tty) SerialDiscardOutput(OutFd(line));
}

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
bool OpenTcpLine(const std::string& name, Line& line) {
  const std::optional<TcpAddress> address = TcpAddressOf(name);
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

bool OpenLine(const std::string& name, Line& line) {
  constexpr std::string_view kHandedOverDevice = "serial:";
  if (name.starts_with(kHandedOverDevice)) {
    const int fd = DescriptorNumber(std::string_view(name).substr(kHandedOverDevice.size()));
    return OpenHandedOver(fd, line) && SetUpSerialLine(fd) && UseAsDevice(line);
  }
  if (const StdioSetting stdio = StdioSettingOf(name); stdio != StdioSetting::none) {
    line.kind = stdio == StdioSetting::telnet ? LineKind::telnet : LineKind::stream;
    return OpenStandardStreams(line);
  }
  if (IsTcpSetting(name)) return OpenTcpLine(name, line);
  for (const auto& [prefix, kind] : {std::pair{std::string_view("fd:"), LineKind::stream},
                                     std::pair{std::string_view("telnet:"), LineKind::telnet}}) {
    if (name.starts_with(prefix)) {
      line.kind = kind;
      const int fd = DescriptorNumber(std::string_view(name).substr(prefix.size()));
      return IsConnection(fd) && OpenHandedOver(fd, line);
    }
  }
  os::TerminalModesGuard modesBefore;
  line.fd = OpenSerialDevice(name, modesBefore);
  if (line.fd < 0) return false;
  line.openedByDriver = true;
  line.savedModes.push_back(std::move(modesBefore));
  return UseAsDevice(line);
}

bool Init(std::uint16_t port) {
  if (table.open.contains(port)) return true;
  Line line;
  if (!OpenLine(LineSetting(port), line)) {
    // A line that failed half-way leaves what it was handed as it found it.
    RestoreDescriptors(line);
    return false;
  }
  line.utf8 = CallerSpeaksUtf8();
  if (line.kind == LineKind::telnet) line.output.Append(pc::TelnetGreeting());
  Flush(table.open[port] = std::move(line));
  return true;
}

void Deinit(std::uint16_t port) {
  const auto found = table.open.find(port);
  if (found == table.open.end()) return;
  Drain(found->second);
  CloseDescriptor(found->second);
  table.open.erase(found);
}

// Extended line control in the terms of the line-settings byte: data bits,
// parity and stop bits. The door asks for it only to keep the line's speed,
// so the bit rate in CL is not applied.
void SetExtendedLine(int fd, const pc::Registers& regs) {
  static constexpr std::uint8_t kParityBits[3] = {0x00, 0x08, 0x18};
  const std::uint8_t parity = regs.bh() < 3 ? kParityBits[regs.bh()] : 0x00;
  const auto format = static_cast<std::uint8_t>((regs.cx >> 8 & 0x03) | (regs.bl() & 0x01) << 2 | parity);
  SerialSetFormat(fd, format);
}

// Queues the bytes, as many as the queue has room for below its limit; the
// line is written to each time another chunk has gathered, and at every other
// driver call and idle wait. Returns how many bytes were taken: none while
// the queue is full and the line takes nothing (the sender waits for room as
// it sees fit), none on a line that is gone.
std::size_t Transmit(Line& line, const std::uint8_t* data, std::size_t size) {
  if (QueuedBytes(line) >= kOutputLimit) Flush(line);
  if (!Usable(line)) return 0;
  if (QueuedBytes(line) >= kOutputLimit) {
    Refused(line);
    return 0;
  }
  line.fullSince = -1;
  const std::size_t before = QueuedBytes(line);
  const std::size_t chunk = line.blocked ? kTransmitChunk : kFastTransmitChunk;
  const std::size_t taken = std::min(size, kOutputLimit - before);
  Queue(line, data, taken);
  if (QueuedBytes(line) / chunk != before / chunk) Flush(line);
  return taken;
}

void CallOnLine(pc::Registers& regs, Line& line) {
  switch (regs.ah()) {
    case fossil::kSetLine:
      if (Usable(line) && line.kind == LineKind::device) SerialSetLine(line.fd, regs.al());
      break;
    case fossil::kExtendedLineControl:
      if (Usable(line) && line.kind == LineKind::device) SetExtendedLine(line.fd, regs);
      break;
    case fossil::kReceive: regs.ax = Receive(line); return;
    case fossil::kStatus: regs.ax = Status(line); return;
    case fossil::kSetDtr: SetDtr(line, regs.al() != 0); break;
    case fossil::kPurgeOutput: PurgeOutput(line); break;
    case fossil::kPurgeInput: PurgeInput(line); break;
    case fossil::kTransmitNoWait: {
      const std::uint8_t byte = regs.al();
      regs.ax = static_cast<std::uint16_t>(Transmit(line, &byte, 1));
      return;
    }
    case fossil::kFlowControl:
      if (Usable(line) && line.kind == LineKind::device) SerialSetFlowControl(line.fd, regs.al());
      break;
    default: break;
  }
  regs.ax = 0;
}

class LinuxFossil : public FossilDriver {
 public:
  void Call(pc::Registers& regs) override {
    if (regs.ah() == fossil::kInit) {
      regs.ax = Init(regs.dx) ? fossil::kSignature : 0;
      return;
    }
    if (regs.ah() == fossil::kDeinit) {
      Deinit(regs.dx);
      return;
    }
    const auto found = table.open.find(regs.dx);
    if (found == table.open.end()) {
      regs.ax = 0;
      return;
    }
    // Purging output drops what is queued, so only the other calls write it
    // first; a line found full is tried again by the idle wait, or when
    // another chunk has been queued, not at every call. While input read at
    // once is still being taken (a paste), its echo gathers and goes out when
    // the last of it has been taken.
    if (regs.ah() != fossil::kTransmitNoWait && regs.ah() != fossil::kPurgeOutput && !found->second.blocked &&
        found->second.input.empty())
      Flush(found->second);
    CallOnLine(regs, found->second);
  }

  std::size_t Send(std::uint16_t port, const std::uint8_t* data, std::size_t size) override {
    const auto found = table.open.find(port);
    return found == table.open.end() ? 0 : Transmit(found->second, data, size);
  }

  std::size_t ReceiveRun(std::uint16_t port, std::uint8_t* data, std::size_t size,
                         bool (*endsRun)(std::uint8_t)) override {
    const auto found = table.open.find(port);
    return found == table.open.end() ? 0 : TakeRun(found->second, data, size, endsRun);
  }
};

LinuxFossil linuxFossil;

FossilDriver& Driver() { return table.installedDriver != nullptr ? *table.installedDriver : linuxFossil; }

}  // namespace

LineTable& Lines() { return table; }

void ResetLineTable() {
  for (auto& [port, line] : table.open) {
    RestoreDescriptors(line);
    if (line.openedByDriver) close(line.fd);
  }
  table = LineTable{};
}

void FossilInterrupt(pc::Registers& regs) { Driver().Call(regs); }

void SetFossilDriver(FossilDriver* driver) { table.installedDriver = driver; }

// The bytes up to the first one the driver refuses: the sender offers the
// rest again, in order.
std::size_t FossilDriver::Send(std::uint16_t port, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    pc::Registers regs;
    regs.setAh(fossil::kTransmitNoWait);
    regs.setAl(data[i]);
    regs.dx = port;
    Call(regs);
    if (regs.ax == 0) return i;
  }
  return size;
}

std::size_t FossilDriver::ReceiveRun(std::uint16_t, std::uint8_t*, std::size_t, bool (*)(std::uint8_t)) { return 0; }

std::size_t FossilReceiveRun(std::uint16_t port, std::uint8_t* data, std::size_t size, bool (*endsRun)(std::uint8_t)) {
  return Driver().ReceiveRun(port, data, size, endsRun);
}

std::size_t FossilSendBlock(std::uint16_t port, const std::uint8_t* data, std::size_t size) {
  return Driver().Send(port, data, size);
}

void ServiceLines() {
  for (auto& [port, line] : table.open) {
    line.blocked = false;
    Flush(line);
    HangUpWhenStalled(line);
  }
}

const std::vector<LinePoll>& LineDescriptors() {
  std::vector<LinePoll>& descriptors = table.polled;
  descriptors.clear();
  for (const auto& [port, line] : table.open) {
    if (!Usable(line)) continue;
    descriptors.push_back({line.fd, Pending(line) && !StandardStreams(line)});
    if (Pending(line) && StandardStreams(line)) descriptors.push_back({line.outFd, true});
  }
  return descriptors;
}

void LineReadable(int fd) {
  for (auto& [port, line] : table.open)
    if (line.fd == fd) line.drained = false;
}

void LinesMayHaveInput() {
  for (auto& [port, line] : table.open) line.drained = false;
}

int LineStallLeft() {
  std::int64_t soonest = -1;
  for (const auto& [port, line] : table.open) {
    const std::int64_t left = Usable(line) ? StallLeft(line) : -1;
    if (left >= 0 && (soonest < 0 || left < soonest)) soonest = left;
  }
  return static_cast<int>(soonest);
}

bool LineCarrierToAsk() {
  return std::ranges::any_of(table.open,
                             [](const auto& entry) { return Usable(entry.second) && entry.second.modemSignals; });
}

}  // namespace host::line
