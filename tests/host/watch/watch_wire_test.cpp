// The console socket's messages: a byte stream cut anywhere gives the same
// messages, and malformed streams fail for good without holding more than
// one message.
#include "host/watch/watch_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::watch::WireMessage;
using host::watch::WireReader;
using host::watch::WireType;

// Feeds the stream in slices of the given size; substr shortens the last one. The messages of all
// slices gather in one list, and feeding stops at the first slice the reader refuses, which leaves
// ok false.
std::vector<WireMessage> FeedInPieces(WireReader& reader, const std::string& bytes, std::size_t piece, bool& ok) {
  std::vector<WireMessage> messages;
  ok = true;
  for (std::size_t at = 0; at < bytes.size() && ok; at += piece) {
    const std::string part = bytes.substr(at, piece);
    ok = reader.Feed(reinterpret_cast<const std::uint8_t*>(part.data()), part.size(), messages);
  }
  return messages;
}

TEST(WatchWireTest, MessagesSurviveAnyCutOfTheStream) {
  // A message is a type byte, a length of two bytes with the high one first, and the payload. The
  // keys hold a zero byte, so their string is built with an explicit length; from a plain literal
  // it would end up empty.
  const std::string stream = host::watch::EncodeWire(WireType::hello, "W") +
                             host::watch::EncodeWire(WireType::keys, std::string("\0\x2e", 2)) +
                             host::watch::EncodeWire(WireType::end, "the door ended: exit code 0");
  // Pieces of 1 and 2 cut inside the three header bytes, 5 runs across message borders, and 100 is
  // longer than the stream, so everything arrives in one call.
  for (std::size_t piece : {1u, 2u, 5u, 100u}) {
    WireReader reader;
    bool ok = false;
    const auto messages = FeedInPieces(reader, stream, piece, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(messages.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(messages[1].type, WireType::keys);
    EXPECT_EQ(messages[1].payload, std::string("\0\x2e", 2));
    EXPECT_EQ(messages[2].payload, "the door ended: exit code 0");
    // Nothing is left over: the last byte fed was also the last byte of a message.
    EXPECT_FALSE(reader.Partial());
  }
}

struct BadStream {
  const char* name;
  std::string bytes;
};

TEST(WatchWireTest, MalformedStreamsFailForGood) {
  // The third case announces 0x0101, that is 257 bytes, one more than the 256 the reader below is
  // given as its limit. In the last case a good message comes first, so a reader that has already
  // delivered something must fail as well.
  const std::vector<BadStream> cases = {
      {"unknown type", std::string("\x09\x00\x01x", 4)},
      {"text instead of messages", "skorpad: refused\n"},
      {"longer than the limit", std::string("\x02\x01\x01", 3) + std::string(257, 'a')},
      {"good then bad", host::watch::EncodeWire(WireType::keys, "a") + std::string("\x00", 1)},
  };
  for (const BadStream& c : cases) {
    WireReader reader(256);
    bool ok = true;
    FeedInPieces(reader, c.bytes, 1, ok);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_TRUE(reader.Failed()) << c.name;
    EXPECT_FALSE(reader.Partial()) << c.name << ": nothing held once failed";
    // A message that is good by itself is still refused after a failure: the reader cannot know
    // where the next message starts, so it does not try to pick up the stream again.
    const std::string more = host::watch::EncodeWire(WireType::keys, "a");
    std::vector<WireMessage> messages;
    EXPECT_FALSE(reader.Feed(reinterpret_cast<const std::uint8_t*>(more.data()), more.size(), messages)) << c.name;
    EXPECT_TRUE(messages.empty()) << c.name;
  }
}

TEST(WatchWireTest, AScreenGoesWholeThenAsItsChangedRows) {
  pc::TextScreen door;
  // The first and last cells are set, to catch a screen that is cut short or shifted. Cells count
  // from 0 but the cursor from 1, so column 80 and row 25 are the same corner as cells[24][79].
  door.cells[0][0] = {'A', 0x1F};
  door.cells[24][79] = {0xDB, 0x4E};
  door.cursorColumn = 80;
  door.cursorRow = 25;
  door.cursorVisible = false;
  pc::TextScreen watcher;
  ASSERT_TRUE(host::watch::ApplyScreen(host::watch::EncodeScreen(door, nullptr), watcher));
  // The copy has to be taken before the next change, because the encoder finds the changed rows by
  // comparing the door's screen with it.
  const pc::TextScreen before = door;
  door.cells[12][40] = {'x', 0x07};
  door.cursorColumn = 41;
  const std::string update = host::watch::EncodeScreen(door, &before);
  // Three bytes for the cursor come first, then for each changed row its number and 80 cells of
  // two bytes: 1 + 160 = 161.
  EXPECT_EQ(update.size(), 3u + 161u) << "one row changed";
  ASSERT_TRUE(host::watch::ApplyScreen(update, watcher));
  // The update carried only row 12, so the other rows match only if applying it left them as the
  // whole screen had set them.
  for (int row = 0; row < pc::kScreenRows; ++row)
    for (int column = 0; column < pc::kScreenColumns; ++column) {
      ASSERT_EQ(watcher.cells[row][column].ch, door.cells[row][column].ch);
      ASSERT_EQ(watcher.cells[row][column].attr, door.cells[row][column].attr);
    }
  EXPECT_EQ(watcher.cursorColumn, 41);
  EXPECT_EQ(watcher.cursorRow, 25);
  EXPECT_FALSE(watcher.cursorVisible);
}

TEST(WatchWireTest, BadScreensAndKeysAreRefused) {
  pc::TextScreen screen;
  const std::string whole = host::watch::EncodeScreen(screen, nullptr);
  // In a whole screen, byte 3 is the first row's number, which runs from 0 to 24, and byte 0 is
  // the cursor column, which ends at 80. Both bad values are one past the end. The two-byte
  // payload is too short even for the cursor.
  std::string badRow = whole;
  badRow[3] = 25;
  std::string badCursor = whole;
  badCursor[0] = 81;
  for (const std::string& payload : {whole.substr(0, whole.size() - 1), badRow, badCursor, std::string("\x01\x01", 2)})
    EXPECT_FALSE(host::watch::ApplyScreen(payload, screen));
  // A zero byte opens an extended key and needs a second byte after it. The number is the most
  // bytes allowed: nine are refused where eight is the limit, and so is an empty payload.
  EXPECT_TRUE(host::watch::ValidKeys(std::string("a\0\x23", 3), 8));
  EXPECT_FALSE(host::watch::ValidKeys(std::string("a\0", 2), 8)) << "an extended key cut in two";
  EXPECT_FALSE(host::watch::ValidKeys("", 8));
  EXPECT_FALSE(host::watch::ValidKeys("123456789", 8));
}

TEST(WatchWireTest, ANodeReportReadsBack) {
  // The values go by position, so they depend on the order of the report's fields. The numbers all
  // differ, which makes two swapped fields show up below.
  const host::watch::NodeReport sent{4242,         "Night Owl", "socket", "203.0.113.7:4711", 1798771109, 12, 59, 3,
                                     "field edit", 2,           1};
  host::watch::NodeReport read;
  ASSERT_TRUE(host::watch::DecodeNodeReport(host::watch::EncodeNodeReport(sent), read));
  EXPECT_EQ(read.pid, 4242);
  EXPECT_EQ(read.caller, "Night Owl");
  EXPECT_EQ(read.line, "socket");
  EXPECT_EQ(read.address, "203.0.113.7:4711");
  EXPECT_EQ(read.since, 1798771109);
  EXPECT_EQ(read.minutesOnline, 12);
  EXPECT_EQ(read.minutesLeft, 59);
  EXPECT_EQ(read.minutesIdle, 3);
  EXPECT_EQ(read.doing, "field edit");
  EXPECT_EQ(read.watchers, 2);
  EXPECT_EQ(read.spies, 1);
  EXPECT_FALSE(host::watch::DecodeNodeReport("pid 12\n", read));
}

// A door of an earlier release reports fewer names, a later one more: the
// names known are read, the others passed over.
TEST(WatchWireTest, AReportOfAnotherReleaseReadsAsFarAsItGoes) {
  host::watch::NodeReport read;
  ASSERT_TRUE(
      host::watch::DecodeNodeReport("pid=7\ncaller=Ann\nleft=5\nidle=0\ndoing=chat\nwatchers=1\nmood=fine\n", read));
  EXPECT_EQ(read.pid, 7);
  EXPECT_EQ(read.doing, "chat");
  // The text has no line for this field or for spies, so they read as empty and zero.
  EXPECT_EQ(read.line, "");
  EXPECT_EQ(read.spies, 0);
}

}  // namespace
