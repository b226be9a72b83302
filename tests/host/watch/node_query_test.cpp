// The query --nodes makes of each door, over a socket pair standing in for
// the door: the question it sends and what it makes of the answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "host/os/clock.h"
#include "host/os/unique_fd.h"
#include "host/watch/watch_connect.h"
#include "host/watch/watch_wire.h"

namespace {

using host::watch::NodeReport;
using host::watch::WireType;

// The whole exchange runs on one thread: bytes written at either end wait in the kernel's socket
// buffer, so a test can leave the answer first, run the query, and read the question afterwards.
class NodeQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client_.reset(pair[0]);
    door_.reset(pair[1]);
  }

  // The door's answer, there before the client asks.
  void DoorAnswers(const std::string& bytes) {
    ASSERT_EQ(write(door_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The deadline is a point on the monotonic clock, not a length of time, so it is worked out anew
  // for each query.
  std::optional<NodeReport> Query() {
    return host::watch::QueryNode(client_.get(), host::os::MonotonicMs() + host::watch::kReplyWaitMs);
  }

  // The messages the client sent the door.
  std::vector<host::watch::WireMessage> Asked() {
    // One read without waiting: if the client sent nothing, recv gives -1 and the list comes back
    // empty instead of the test hanging. The reader is new on each call, so the 512 bytes have to
    // hold the messages whole.
    std::vector<host::watch::WireMessage> messages;
    std::uint8_t bytes[512];
    const ssize_t got = recv(door_.get(), bytes, sizeof bytes, MSG_DONTWAIT);
    host::watch::WireReader reader;
    if (got > 0) {
      EXPECT_TRUE(reader.Feed(bytes, static_cast<std::size_t>(got), messages));
    }
    return messages;
  }

  host::os::UniqueFd client_;
  host::os::UniqueFd door_;
};

TEST_F(NodeQueryTest, AsksAsAQueryAndTakesTheDoorsState) {
  NodeReport sent;
  sent.pid = 4242;
  sent.caller = "Night Owl";
  sent.minutesLeft = 17;
  sent.doing = "field edit";
  sent.watchers = 2;
  DoorAnswers(host::watch::EncodeWire(WireType::status, host::watch::EncodeNodeReport(sent)));
  const std::optional<NodeReport> report = Query();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->pid, 4242);
  EXPECT_EQ(report->caller, "Night Owl");
  EXPECT_EQ(report->minutesLeft, 17);
  EXPECT_EQ(report->doing, "field edit");
  EXPECT_EQ(report->watchers, 2);
  const std::vector<host::watch::WireMessage> asked = Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].type, WireType::hello);
  EXPECT_EQ(asked[0].payload, std::string(1, host::watch::kRoleQuery));
}

TEST_F(NodeQueryTest, AnAnswerThatIsNoStateIsNone) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each answer fails at a later stage than the one before: the text does not parse as messages,
  // the screen is a well-formed message of the wrong type, and the last has the right type but a
  // line that does not decode.
  for (const Case& c : {Case{"a refusal's text", "skorpad: this door's console is only for its own user\n"},
                        Case{"a screen", host::watch::EncodeWire(WireType::screen, std::string(3, '\0'))},
                        Case{"a state without =", host::watch::EncodeWire(WireType::status, "pid 1\n")}}) {
    // A new socket pair for each case, so that nothing unread from the last one can be taken for
    // this one's answer.
    SetUp();
    DoorAnswers(c.bytes);
    EXPECT_FALSE(Query().has_value()) << c.name;
  }
}

TEST_F(NodeQueryTest, ADoorThatClosesWithoutAnAnswerIsNone) {
  // With the far end gone before the query starts, the client meets a closed peer from its first
  // write on, and has to report no state rather than fail.
  door_.reset();
  EXPECT_FALSE(Query().has_value());
}

}  // namespace
