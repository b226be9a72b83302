#pragma once
// The line room's state: the ports open on the Linux driver, the lines a
// drop file offered, and the driver a test put in its place.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/line/fossil_driver.h"
#include "host/os/output_queue.h"
#include "host/os/terminal_modes.h"
#include "pc/telnet.h"
#include "pc/utf8.h"

namespace host::line {

// Bytes received from the caller and not yet taken: appended in runs, taken
// from the front one by one or as a run, the storage kept and compacted once
// most of it has been taken.
class InputQueue {
 public:
  bool Empty() const { return head_ == bytes_.size(); }
  std::size_t Size() const { return bytes_.size() - head_; }
  const std::uint8_t* Data() const { return bytes_.data() + head_; }
  std::uint8_t Front() const { return bytes_[head_]; }
  void PushBack(std::uint8_t byte) { bytes_.push_back(byte); }
  void Append(const std::uint8_t* data, std::size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
  void Clear() {
    bytes_.clear();
    head_ = 0;
  }
  void Consume(std::size_t count) {
    head_ += count;
    if (head_ == bytes_.size()) {
      Clear();
    } else if (head_ > bytes_.size() / 2) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;
};

enum class LineKind : std::uint8_t { device, stream, telnet };

// One open port of the Linux driver.
struct Line {
  int fd = -1;
  int outFd = -1;  // where output goes when it is not fd: standard output of a stdio line
  LineKind kind = LineKind::stream;
  bool openedByDriver = false;  // a device the driver opened by its path, not a handed-over descriptor
  bool modemSignals = false;
  bool tty = false;
  bool socket = false;
  bool gone = false;               // the other side closed, or the line failed
  bool blocked = false;            // the last write found the line full
  std::int64_t drainedSince = -1;  // when a read last found no more; -1 once a wait found the line readable
  int handedFlags = -1;            // status flags of a handed-over descriptor, put back on close
  int handedOutFlags = -1;         // the same for outFd
  std::vector<os::TerminalModesGuard> savedModes;  // terminals made raw, put back on close
  pc::TelnetDecoder decoder;
  bool utf8 = false;  // the caller's terminal speaks UTF-8
  pc::Utf8Decoder utf8Decoder;
  InputQueue input;
  os::OutputQueue output;
  std::int64_t fullSince = -1;  // when a full queue first refused a byte, -1 while it takes them
};

struct LineTable {
  std::map<std::uint16_t, Line> open;
  std::map<std::uint16_t, std::string> offered;  // port -> the line a drop file offered
  std::vector<LinePoll> polled;                  // what LineDescriptors gave last, its storage kept
  FossilDriver* installedDriver = nullptr;
};

LineTable& Lines();

// Back to the start state: every open line's descriptors put back as they
// were found (a device the driver opened is closed; a handed-over descriptor
// stays its owner's), the named lines and the test driver forgotten.
void ResetLineTable();

}  // namespace host::line
