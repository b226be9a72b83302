// The tcp: line: the door connects to a listener of the test, then speaks
// raw bytes or telnet on it; a closed port or a malformed setting opens
// nothing and says why in the log.
#include "host/line/line_tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/line/fossil_driver.h"
#include "host/loop/host_state.h"
#include "host/os/clock.h"
#include "support/doubles.h"
#include "support/line_peer.h"
#include "support/loopback_listener.h"

namespace {

using namespace host::line::fossil;
using testing_support::LoopbackListener;
using testing_support::ReadPeer;

// Makes one driver call on port 0, the line DOOR_COM1 names. The whole of AX comes back, so
// callers can compare the signature, test status bits or cut it down to a received byte.
std::uint16_t Call(std::uint8_t function, std::uint8_t al = 0) {
  pc::Registers regs;
  regs.setAh(function);
  regs.setAl(al);
  regs.dx = 0;
  host::line::FossilInterrupt(regs);
  return regs.ax;
}

class TcpLineTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("DOOR_LOG", log.c_str(), 1); }
  void TearDown() override {
    // Also clears up after a test that an ASSERT ended before its kDeinit, so the next one does
    // not find the port still open.
    host::loop::ResetHostState();
    unsetenv("DOOR_COM1");
    unsetenv("DOOR_LOG");
    std::filesystem::remove(log);
  }

  // Has to come before Init(), which opens whatever line the variable names at that time.
  static void UseLine(const std::string& setting) { setenv("DOOR_COM1", setting.c_str(), 1); }
  bool Init() { return Call(kInit) == kSignature; }
  // Reads the file afresh on each call; a log that does not exist yet gives an empty string.
  std::string Log() const {
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The process id keeps test processes that run side by side out of each other's log.
  std::string log =
      (std::filesystem::temp_directory_path() / ("tcp-line-" + std::to_string(getpid()) + ".log")).string();
};

TEST_F(TcpLineTest, ConnectsToTheListenerAndCarriesBytesBothWays) {
  // In telnet 0xff starts a command, so a data byte 0xff travels doubled: "k\xff\xff" on the wire
  // must arrive as "k\xff". The greeting is two such commands, WILL ECHO and WILL
  // SUPPRESS-GO-AHEAD. The raw line sends no greeting and passes 0xff as it is.
  const struct {
    const char* suffix;
    std::string greeting;  // what the listener reads first
    std::string typed;     // what the listener sends
  } cases[] = {
      {"", "", "k\xff"},
      {":telnet", "\xff\xfb\x01\xff\xfb\x03", "k\xff\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    const LoopbackListener listener;
    UseLine(listener.Setting() + c.suffix);
    // The connection completes in the listener's backlog, so Init() can succeed before accept() is
    // called and one thread can play both ends.
    ASSERT_TRUE(Init());
    const int accepted = accept(listener.Fd(), nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    Call(kTransmitNoWait, 'A');
    // For telnet this reads 6 + 1 bytes, which also proves that the greeting goes out ahead of the
    // first character.
    EXPECT_EQ(ReadPeer(accepted, c.greeting.size() + 1), c.greeting + "A");
    ASSERT_EQ(write(accepted, c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
    std::string received;
    // Polls for about a second at most (200 turns of 5 ms), since the bytes may take a moment to
    // cross the loopback.
    for (int i = 0; i < 200 && received.size() < 2; ++i) {
      if ((Call(kStatus) & kStatusDataReady) != 0) {
        received += static_cast<char>(Call(kReceive));
      } else {
        usleep(5000);
      }
    }
    EXPECT_EQ(received, "k\xff");
    EXPECT_NE(Call(kStatus) & kStatusCarrier, 0);
    close(accepted);
    // Frees the port, so that the next case opens it anew with its own setting.
    Call(kDeinit);
  }
}

// The closed port is refused at once; the retries run on the test's clock,
// so the bound passes without waiting for it.
TEST_F(TcpLineTest, AClosedPortOrAMalformedSettingOpensNoLine) {
  // Binding a listener and dropping it again yields a port number on which nothing listens; the
  // optional allows that drop in mid-test.
  std::optional<LoopbackListener> closed;
  closed.emplace();
  const std::string closedPort = std::to_string(closed->Port());
  closed.reset();
  testing_support::FakeClock clock;
  host::os::SetClock(&clock);
  // A missing port, port 0 and an empty host are malformed and logged as such, while a well-formed
  // address that fails shows the system's own error text.
  const struct {
    std::string setting;
    std::string logged;
  } cases[] = {
      {"tcp:127.0.0.1:" + closedPort, "Connection refused"},
      {"tcp:127.0.0.1:" + closedPort + ":telnet", "Connection refused"},
      {"tcp:127.0.0.1", "not tcp:HOST:PORT"},
      {"tcp:127.0.0.1:0", "not tcp:HOST:PORT"},
      {"tcp::23", "not tcp:HOST:PORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    UseLine(c.setting);
    EXPECT_FALSE(Init());
    // The log grows from case to case, so the search includes the setting; a bare "Connection
    // refused" could be found from an earlier case.
    EXPECT_NE(Log().find("line " + c.setting + ": " + c.logged), std::string::npos) << Log();
  }
}

TEST(TcpAddressTest, HostPortAndTelnet) {
  // The brackets keep the colons of an IPv6 host apart from the one before the port, and they are
  // not part of the host returned.
  const auto address = host::line::TcpAddressOf("tcp:[::1]:2323:telnet");
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->host, "::1");
  EXPECT_EQ(address->port, "2323");
  EXPECT_TRUE(address->telnet);
  const auto plain = host::line::TcpAddressOf("tcp:bbs.example:23");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->host, "bbs.example");
  EXPECT_FALSE(plain->telnet);
  // One above 65535, the highest port number there is.
  EXPECT_FALSE(host::line::TcpAddressOf("tcp:host:65536").has_value());
  EXPECT_FALSE(host::line::TcpAddressOf("fd:3").has_value());
}

}  // namespace
