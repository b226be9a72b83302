#include "host/line/fossil_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/line/line_io.h"
#include "host/line/line_open.h"
#include "host/line/line_settings.h"
#include "host/line/line_table.h"
#include "host/line/line_tty.h"
#include "pc/telnet.h"

namespace host::line {

namespace {

LineTable table;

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
        found->second.input.Empty())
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
    if (line.fd == fd) line.drainedSince = -1;
}

void LinesMayHaveInput() {
  for (auto& [port, line] : table.open) line.drainedSince = -1;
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
