#include "host/line/line_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "host/line/line_tty.h"
#include "host/os/clock.h"
#include "host/os/exit.h"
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
// How long a line a read found drained is left unread when no wait comes
// in between.
constexpr std::int64_t kDrainedMs = 10;
// How long a receive waits between looks at the carrier.
constexpr int kReceivePollMs = 100;
// Bytes sent while this much output is queued are refused until the line has
// taken some of it, so a caller who reads nothing cannot make the queue grow
// without bound.
constexpr std::size_t kOutputLimit = 4u << 20;

// How long de-initialising a port waits for its queued output to drain.
constexpr unsigned kDrainBoundMs = 3000;
// How long a line may refuse bytes, its queue at the limit, before it is hung
// up.
constexpr unsigned kStallBoundMs = 60000;

}  // namespace

bool Pending(const Line& line) { return !line.output.Empty(); }

namespace {

std::size_t QueuedBytes(const Line& line) { return line.output.Size(); }

}  // namespace

bool Usable(const Line& line) { return line.fd >= 0 && !line.gone; }

namespace {

int OutFd(const Line& line) { return line.outFd >= 0 ? line.outFd : line.fd; }

}  // namespace

bool StandardStreams(const Line& line) { return line.outFd >= 0; }

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

// Writes as much queued output as the line takes now.
void Flush(Line& line) {
  if (!Usable(line)) return;
  const os::FlushResult result =
      line.output.Flush([&line](const std::uint8_t* data, std::size_t size) { return WriteSome(line, data, size); });
  if (result == os::FlushResult::failed) MarkGone(line);
  line.blocked = result == os::FlushResult::full;
}

namespace {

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
  if (ch >= 0) line.input.PushBack(static_cast<std::uint8_t>(ch));
}

// What a read got: taken whole where no decoder stands between the line and
// the door, byte by byte through the telnet or UTF-8 decoder otherwise.
void Deliver(Line& line, const std::uint8_t* data, std::size_t size) {
  if (line.kind != LineKind::telnet && !line.utf8) {
    line.input.Append(data, size);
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

// Whether a read has just found the line drained: until a wait finds it
// readable, or for a moment at most, so that a program that waits without
// the idle wait still sees what comes.
bool Drained(const Line& line) { return line.drainedSince >= 0 && os::MonotonicMs() - line.drainedSince < kDrainedMs; }

// Takes what the line has ready into the input buffer without waiting (every
// line is non-blocking, so the read itself tells, with no poll before it);
// true when something was read. A line that reads as ended is gone. A read
// that finds nothing, or less than it asked for, leaves the line drained: it
// is not read again until a wait has found it readable, so that a key costs
// a read, its echo and the poll, as an echo program's does.
bool Fill(Line& line) {
  if (!Usable(line) || Drained(line) || line.input.Size() >= kInputLimit) return false;
  std::uint8_t buffer[4096];
  const ssize_t got = read(line.fd, buffer, sizeof buffer);
  const int error = got < 0 ? errno : 0;
  const bool drained = got >= 0 ? static_cast<std::size_t>(got) < sizeof buffer : error != EINTR;
  line.drainedSince = drained ? os::MonotonicMs() : -1;
  if (got > 0) {
    Deliver(line, buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got == 0 || (error != EAGAIN && error != EWOULDBLOCK && error != EINTR)) MarkGone(line);
  return false;
}

bool Carrier(const Line& line) { return Usable(line) && (!line.modemSignals || SerialCarrier(line.fd)); }

// Waits until the line can be read (or written, while output is queued).
void WaitForLine(const Line& line, int timeoutMs) {
  pollfd wait[2] = {{line.fd, POLLIN, 0}, {OutFd(line), POLLOUT, 0}};
  os::PollFor(wait, Pending(line) ? 2 : 1, timeoutMs);
}

}  // namespace

std::uint8_t Receive(Line& line) {
  for (;;) {
    if (line.input.Empty()) {
      if (!line.blocked) Flush(line);
      Fill(line);
    }
    if (!line.input.Empty()) {
      const std::uint8_t byte = line.input.Front();
      line.input.Consume(1);
      return byte;
    }
    if (!Carrier(line)) return 0;
    WaitForLine(line, kReceivePollMs);
    line.blocked = false;
    line.drainedSince = -1;
  }
}

// The input buffer's first bytes, up to the first that ends the run.
std::size_t TakeRun(Line& line, std::uint8_t* data, std::size_t size, bool (*endsRun)(std::uint8_t)) {
  const std::uint8_t* from = line.input.Data();
  const std::size_t most = std::min(size, line.input.Size());
  std::size_t taken = 0;
  while (taken < most && !endsRun(from[taken])) ++taken;
  std::copy(from, from + taken, data);
  line.input.Consume(taken);
  return taken;
}

// Bytes already buffered answer at once; the line is asked only when the
// buffer is empty, so a caller's burst costs one read per 4 KiB, not a poll
// per byte.
std::uint16_t Status(Line& line) {
  if (line.input.Empty()) Fill(line);
  std::uint16_t status = fossil::kStatusTransmitRoom | fossil::kStatusAlwaysSet;
  if (!line.input.Empty()) status |= fossil::kStatusDataReady;
  if (!Pending(line)) status |= fossil::kStatusTransmitEmpty;
  if (Carrier(line)) status |= fossil::kStatusCarrier;
  return status;
}

void PurgeInput(Line& line) {
  line.input.Clear();
  line.drainedSince = -1;
  if (!Usable(line)) return;
  if (line.tty) {
    SerialDiscardInput(line.fd);
    return;
  }
  for (std::size_t rounds = 0; rounds < 256 && Fill(line); ++rounds) line.input.Clear();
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

namespace {

// A full queue refuses bytes.
void Refused(Line& line) {
  if (line.fullSince < 0) line.fullSince = os::MonotonicMs();
  HangUpWhenStalled(line);
}

}  // namespace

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

}  // namespace host::line
