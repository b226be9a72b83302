// What the node's socket does with the messages of a connection, over a
// socket pair standing in for an accepted watcher or query.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/sysop/keyboard.h"
#include "host/sysop/sysop_state.h"
#include "host/watch/node_socket.h"
#include "host/watch/watch_wire.h"
#include "pc/screen.h"
#include "support/fixture.h"

namespace {

using host::watch::WireType;

// Connections are put straight into the node socket's list, without listening or accepting, and
// are served by direct calls. The door's side therefore moves only when a test sends, publishes or
// ends something.
class WatcherMessagesTest : public testing_support::DoorTest {
 protected:
  // A connection the door has accepted, its far end the test's.
  void Connect() {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    host::watch::Watcher watcher;
    watcher.fd.reset(pair[0]);
    // The watcher takes over the descriptor, so only its number is kept here, to tell the door
    // which connection to serve. It names the latest connection, and is stale once the door has
    // closed that one.
    doorSide_ = pair[0];
    peer_.reset(pair[1]);
    host::watch::NodeSocket().watchers.push_back(std::move(watcher));
  }

  // The peer sends a message; the door serves its side once.
  bool Send(WireType type, const std::string& payload) {
    // The poll result is made up by hand, as if poll had found the descriptor readable. What comes
    // back is true when the message put keys in the sysop's queue, and false for keys that are
    // ignored.
    const std::string bytes = host::watch::EncodeWire(type, payload);
    EXPECT_EQ(write(peer_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return host::watch::ServeNodeSocketDescriptor({doorSide_, POLLIN, POLLIN});
  }

  // The messages the door has sent the peer so far.
  std::vector<host::watch::WireMessage> Received() {
    // Reads until nothing waits or the connection has ended. The reader belongs to the fixture, so
    // a message cut between two calls is completed by the later one; Connect does not replace it.
    std::vector<host::watch::WireMessage> messages;
    std::uint8_t bytes[8192];
    for (ssize_t got; (got = recv(peer_.get(), bytes, sizeof bytes, MSG_DONTWAIT)) > 0;)
      EXPECT_TRUE(reader_.Feed(bytes, static_cast<std::size_t>(got), messages));
    return messages;
  }

  static bool Connected() { return !host::watch::NodeSocket().watchers.empty(); }

  int doorSide_ = -1;
  host::os::UniqueFd peer_;
  host::watch::WireReader reader_;
};

TEST_F(WatcherMessagesTest, AQueryIsAnsweredOnceWithTheNodesState) {
  host::watch::SetNodeCaller("Night Owl");
  Connect();
  Send(WireType::hello, "Q");
  std::vector<host::watch::WireMessage> answer = Received();
  ASSERT_EQ(answer.size(), 1u);
  ASSERT_EQ(answer[0].type, WireType::status);
  host::watch::NodeReport report;
  ASSERT_TRUE(host::watch::DecodeNodeReport(answer[0].payload, report));
  EXPECT_EQ(report.pid, getpid());
  EXPECT_EQ(report.caller, "Night Owl");
  // The query's own connection is in the list while the answer is made, yet does not count as a
  // watcher.
  EXPECT_EQ(report.watchers, 0);
  Send(WireType::hello, "Q");
  EXPECT_TRUE(Received().empty()) << "one answer per connection";
  EXPECT_TRUE(Connected());
}

TEST_F(WatcherMessagesTest, AWatcherGetsTheStateAndScreenAndItsKeysAreLocalKeys) {
  pc::Screen().cells[0][0] = {'W', 0x07};
  // Brings the published copy level with the screen, so that the Z written further down is the
  // only difference when the screen is published again.
  host::watch::NodeSocket().published = pc::Screen();
  Connect();
  Send(WireType::hello, "W");
  const std::vector<host::watch::WireMessage> first = Received();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].type, WireType::status);
  ASSERT_EQ(first[1].type, WireType::screen);
  pc::TextScreen shown;
  ASSERT_TRUE(host::watch::ApplyScreen(first[1].payload, shown));
  EXPECT_EQ(shown.cells[0][0].ch, 'W');

  // The zero byte and the one after it form one extended key; both go into the queue as they came,
  // in the same order as keys typed at the door.
  EXPECT_TRUE(Send(WireType::keys, std::string("x\0\x48", 3))) << "keys came";
  const std::deque<std::uint8_t>& keys = host::sysop::Sysop().keys.decodedKeys;
  EXPECT_EQ(std::string(keys.begin(), keys.end()), std::string("x\0\x48", 3));

  pc::Screen().cells[1][0] = {'Z', 0x07};
  host::watch::PublishScreenToWatchers();
  const std::vector<host::watch::WireMessage> update = Received();
  ASSERT_EQ(update.size(), 1u);
  // Applied on top of the first screen, since an update carries changed rows and not a full
  // picture.
  ASSERT_TRUE(host::watch::ApplyScreen(update[0].payload, shown));
  EXPECT_EQ(shown.cells[1][0].ch, 'Z');
}

TEST_F(WatcherMessagesTest, WhatNoWatcherSendsEndsTheConnection) {
  struct Case {
    const char* name;
    WireType type;
    std::string payload;
  };
  // The first and third cases send no hello at all. Each connection has to be gone before the next
  // case, as Connected only asks whether the list is empty.
  for (const Case& c : {Case{"keys before hello", WireType::keys, "x"}, Case{"unknown role", WireType::hello, "X"},
                        Case{"screen from a peer", WireType::screen, ""}}) {
    Connect();
    Send(c.type, c.payload);
    EXPECT_FALSE(Connected()) << c.name;
    EXPECT_TRUE(host::sysop::Sysop().keys.decodedKeys.empty()) << c.name;
  }
}

TEST_F(WatcherMessagesTest, TheKeysOfAWatcherThatOnlyLooksAreIgnored) {
  Connect();
  Send(WireType::hello, "S");
  ASSERT_EQ(Received().size(), 2u) << "the state and the screen, as to any watcher";
  // The keys are dropped but the connection stays, unlike keys sent before a hello, which end it.
  EXPECT_FALSE(Send(WireType::keys, std::string("b\0\x23", 3)));
  EXPECT_TRUE(host::sysop::Sysop().keys.decodedKeys.empty());
  EXPECT_TRUE(Connected());
  host::watch::NodeReport report;
  // Connecting again closes the test's end of the first connection, but the door has not served
  // that one since and still lists it. So the query counts it, both as a watcher and as a spy.
  Connect();
  Send(WireType::hello, "Q");
  const std::vector<host::watch::WireMessage> answer = Received();
  ASSERT_EQ(answer.size(), 1u);
  ASSERT_TRUE(host::watch::DecodeNodeReport(answer[0].payload, report));
  EXPECT_EQ(report.watchers, 1);
  EXPECT_EQ(report.spies, 1);
}

// A node command from the shell is the sysop's key ahead of every key that
// waits; the connection is sent nothing but the end line.
TEST_F(WatcherMessagesTest, ANodeCommandIsTheSysopsKeyFirstAndGetsTheEnd) {
  struct Case {
    const char* role;
    std::string keys;
  };
  for (const Case& c : {Case{"H", std::string("\0\x23", 2)}, Case{"K", std::string("\0\x25", 2)},
                        Case{"C", std::string("\0\x2e", 2)}}) {
    // Two keys already wait, to show where the command's key lands: for C the queue becomes 00 2E
    // x y, with the pair kept in order.
    host::sysop::Sysop().keys.decodedKeys.assign({'x', 'y'});
    Connect();
    EXPECT_TRUE(Send(WireType::hello, c.role)) << c.role;
    const std::deque<std::uint8_t>& keys = host::sysop::Sysop().keys.decodedKeys;
    EXPECT_EQ(std::string(keys.begin(), keys.end()), c.keys + "xy") << c.role;
    host::watch::NodeSocket().watchers.clear();
  }
  // The same C that queued a key above must queue none while the node is in a chat, because a
  // second chat key would end it.
  host::watch::SetNodeDoing("chat");
  host::sysop::Sysop().keys.decodedKeys.clear();
  Connect();
  Send(WireType::hello, "C");
  EXPECT_TRUE(host::sysop::Sysop().keys.decodedKeys.empty()) << "a chat that runs is joined, not ended";
  host::watch::NodeSocket().watchers.clear();

  Connect();
  Send(WireType::hello, "H");
  // Unlike a watcher, a command's connection is given neither the state nor the screen, so the end
  // line further down is the first thing it receives.
  EXPECT_TRUE(Received().empty());
  // The socket counts as open while it has a listener: any descriptor stands in.
  host::watch::NodeSocket().listener.reset(dup(doorSide_));
  host::watch::EndNodeSocket("the door ended: the sysop hung up, exit code 0");
  const std::vector<host::watch::WireMessage> end = Received();
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].type, WireType::end);
  EXPECT_EQ(end[0].payload, "the door ended: the sysop hung up, exit code 0");
}

// A watcher that reads nothing: once its output has waited 30 seconds the
// door lets it go, closing the connection without an end line, and runs on.
TEST_F(WatcherMessagesTest, AWatcherWhoseOutputWaits30SecondsIsLetGo) {
  Connect();
  // A small send buffer fills after few updates. It is set on the door's side because that is
  // where unread output piles up.
  const int smallBuffer = 4096;
  ASSERT_EQ(setsockopt(doorSide_, SOL_SOCKET, SO_SNDBUF, &smallBuffer, sizeof smallBuffer), 0);
  Send(WireType::hello, "W");
  // Each call flips the lowest bit of one character and moves to the next cell, so every publish
  // finds a change to send. Cell 85, for example, is row 1, column 5; after 2000 cells it starts
  // over.
  auto changeTheScreen = [cell = 0]() mutable {
    pc::Screen().cells[cell / 80 % 25][cell % 80].ch ^= 0x01;
    ++cell;
    host::watch::PublishScreenToWatchers();
  };
  // The bound ends the loop even if output never starts to wait; the assertion after it then
  // reports that.
  for (int change = 0; change < 100000 && host::watch::NodeSocket().watchers.front().unsent.Empty(); ++change)
    changeTheScreen();
  ASSERT_FALSE(host::watch::NodeSocket().watchers.front().unsent.Empty()) << "the watcher's output waits";
  // The test's clock is moved by hand, in milliseconds: 29900, then 200 more, to either side of
  // the 30000 limit. The peer reads nothing in between, so the wait counts from the first unsent
  // byte. A publish follows each step, to give the door occasion to act on it.
  clock.Advance(29900);
  changeTheScreen();
  EXPECT_TRUE(Connected()) << "29.9 seconds of waiting";
  clock.Advance(200);
  changeTheScreen();
  EXPECT_FALSE(Connected()) << "30.1 seconds of waiting";
  const std::vector<host::watch::WireMessage> sent = Received();
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const auto& m) { return m.type == WireType::end; }));
  // A result of 0 means the stream has ended; an open connection with nothing to read would give
  // -1. What was still in the buffer has to be read first, which Received did.
  char more = 0;
  EXPECT_EQ(recv(peer_.get(), &more, 1, MSG_DONTWAIT), 0) << "the connection is closed";
}

}  // namespace
