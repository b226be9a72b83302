#pragma once
// The line room's state: the ports open on the Linux driver, the lines a
// drop file offered, and the driver a test put in its place.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/line/fossil_driver.h"
#include "host/os/output_queue.h"
#include "host/os/terminal_modes.h"
#include "pc/telnet.h"
#include "pc/utf8.h"

namespace host::line {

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
  bool gone = false;                               // the other side closed, or the line failed
  bool blocked = false;                            // the last write found the line full
  bool drained = false;                            // the last read found no more: not read again before a wait
  int handedFlags = -1;                            // status flags of a handed-over descriptor, put back on close
  int handedOutFlags = -1;                         // the same for outFd
  std::vector<os::TerminalModesGuard> savedModes;  // terminals made raw, put back on close
  pc::TelnetDecoder decoder;
  bool utf8 = false;  // the caller's terminal speaks UTF-8
  pc::Utf8Decoder utf8Decoder;
  std::deque<std::uint8_t> input;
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
