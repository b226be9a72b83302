#pragma once
// The messages between a running door and the programs that watch its
// console through its console socket. Each message is a type byte, a 16-bit
// length (high byte first) and that many payload bytes. Every type is a
// control byte, so that a line of text (what a door writes to a peer it
// refuses) never reads as a message. A pure model: bytes in, messages out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/screen.h"

namespace host::watch {

enum class WireType : std::uint8_t {
  hello = 1,   // watcher to door: the role, one of the kRole bytes below
  keys = 2,    // watcher to door: PC keys, an extended key as 0 and its scan code
  screen = 3,  // door to watcher: the cursor, then the rows that changed
  status = 4,  // door to watcher: the node's state as "name=value" lines (to a query; to a watcher first)
  end = 5,     // door to watcher: the door has ended; the line that says how
};

// The roles a connection takes with its hello, once.
inline constexpr char kRoleWatch = 'W';   // watch and type the sysop's keys
inline constexpr char kRoleSpy = 'S';     // watch only: the door ignores its keys
inline constexpr char kRoleChat = 'C';    // watch, with the chat started unless it runs
inline constexpr char kRoleQuery = 'Q';   // the node's state, once
inline constexpr char kRoleHangUp = 'H';  // the door hangs up as on Alt-H; the end line follows
inline constexpr char kRoleKick = 'K';    // the door sends the caller back as on Alt-K; the end line follows

inline constexpr std::size_t kWireHeaderSize = 3;
// The largest payload either side sends: a whole screen and its cursor.
inline constexpr std::size_t kWireMaxPayload = 3 + pc::kScreenRows * (1 + 2 * pc::kScreenColumns);

struct WireMessage {
  WireType type = WireType::hello;
  std::string payload;
};

// The message's bytes on the wire.
std::string EncodeWire(WireType type, std::string_view payload);

// Splits a byte stream into messages. A message of an unknown type, one
// longer than the reader's limit, or bytes after an error make it fail for
// good; what it holds never exceeds one message.
class WireReader {
 public:
  explicit WireReader(std::size_t maxPayload = kWireMaxPayload) : maxPayload_(maxPayload) {}
  // Takes bytes; the messages they complete are appended. False once the
  // stream is malformed.
  bool Feed(const std::uint8_t* bytes, std::size_t size, std::vector<WireMessage>& messages);
  bool Failed() const { return failed_; }
  // Part of a message is held (the stream ended in the middle of one).
  bool Partial() const { return !held_.empty(); }

 private:
  std::size_t maxPayload_;
  std::string held_;
  bool failed_ = false;
};

// A screen message: the cursor (column, row, shown), then each row of the
// screen that differs from before (all of them when before is null) as its
// number and its 80 cells of character and attribute.
std::string EncodeScreen(const pc::TextScreen& screen, const pc::TextScreen* before);
// Applies a screen message to a screen; false when the payload is no screen
// message (the screen may then be partly changed).
bool ApplyScreen(std::string_view payload, pc::TextScreen& screen);

// Keys from a watcher: at least one, at most maxKeys, and never an extended
// key cut in two (a 0 at the end).
bool ValidKeys(std::string_view payload, std::size_t maxKeys);

// A node's state as the door reports it to a query.
struct NodeReport {
  long pid = 0;
  std::string caller;
  std::string line;     // "socket", "pty", "serial", "pipe", "local"
  std::string address;  // a socket line's far end, "203.0.113.7:4711"; empty for others
  long long since = 0;  // when the door started, in seconds since the epoch
  int minutesOnline = 0;
  int minutesLeft = 0;
  int minutesIdle = 0;
  std::string doing;
  int watchers = 0;  // every watcher, those that only look included
  int spies = 0;     // the watchers that only look
};
std::string EncodeNodeReport(const NodeReport& report);
// Names it does not know are passed over; false when a line has no "=".
bool DecodeNodeReport(std::string_view payload, NodeReport& report);

}  // namespace host::watch
