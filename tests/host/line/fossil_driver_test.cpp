// The Linux FOSSIL driver on real descriptors: a pseudo-terminal as a serial
// device, socket pairs handed over as fd:N and telnet:N.
#include "host/line/fossil_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/os/clock.h"
#include "support/doubles.h"
#include "support/line_peer.h"

namespace {

using namespace std::string_literals;
using namespace host::line::fossil;
using testing_support::AwaitLines;
using testing_support::ReadPeer;

std::uint16_t Call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t port = 0) {
  pc::Registers regs;
  regs.setAh(function);
  regs.setAl(al);
  regs.dx = port;
  host::line::FossilInterrupt(regs);
  return regs.ax;
}

bool Init(std::uint16_t port = 0) { return Call(kInit, 0, port) == kSignature; }
void Deinit(std::uint16_t port = 0) { Call(kDeinit, 0, port); }
// Sending goes byte by byte through the transmit call, or, for the tests
// that run both ways, in blocks of up to 255 bytes as the door writes its
// texts.
bool sendInBlocks = false;
constexpr std::size_t kBlockSize = 255;

void Send(const std::string& bytes) {
  if (!sendInBlocks) {
    for (const unsigned char byte : bytes) Call(kTransmitNoWait, byte);
    return;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size(); at += kBlockSize)
    host::line::FossilSendBlock(0, data + at, std::min(kBlockSize, bytes.size() - at));
}
// One send of the bytes as Send makes it: a transmit call of the first byte,
// or one block; how many bytes the driver took.
std::size_t SendOnce(const std::string& bytes) {
  if (!sendInBlocks) return Call(kTransmitNoWait, static_cast<unsigned char>(bytes[0]));
  return host::line::FossilSendBlock(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
bool Carrier() { return (Call(kStatus) & kStatusCarrier) != 0; }
bool DataReady() { return (Call(kStatus) & kStatusDataReady) != 0; }
std::uint8_t Receive() { return static_cast<std::uint8_t>(Call(kReceive)); }

// What the caller's side has sent, taken as the door would: status, then receive.
std::string ReceiveReady() {
  std::string bytes;
  while (DataReady()) bytes.push_back(static_cast<char>(Receive()));
  return bytes;
}

// True when the far end reads the end of the stream (or EIO, a pty's hang-up).
bool PeerSeesEnd(int fd) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 1000) <= 0) return false;
  char byte;
  return read(fd, &byte, 1) <= 0;
}

// The caller writes; the door's next wait finds the line readable.
void WritePeer(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  AwaitLines();
}

class FossilDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { host::line::SetFossilDriver(nullptr); }

  void TearDown() override {
    Deinit(0);
    host::os::SetClock(nullptr);
    unsetenv("DOOR_COM1");
    for (const int fd : peers) close(fd);
  }

  // A test clock, installed until the port has been closed at the end.
  testing_support::FakeClock& UseTestClock() {
    host::os::SetClock(&testClock);
    return testClock;
  }

  // A socket pair: the driver's end goes to COM1 as "<scheme>:N", the other is the caller's.
  int HandOverSocket(const std::string& scheme) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    setenv("DOOR_COM1", (scheme + ":" + std::to_string(pair[0])).c_str(), 1);
    peers.push_back(pair[1]);
    return pair[1];
  }

  // A pseudo-terminal whose slave is COM1's device; returns the master.
  int PseudoTerminalLine() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slavePath = ptsname(master);
    setenv("DOOR_COM1", slavePath.c_str(), 1);
    peers.push_back(master);
    return master;
  }

  void ClosePeer(int fd) {
    std::erase(peers, fd);
    close(fd);
    AwaitLines();
  }

  termios SlaveSettings() const {
    termios settings{};
    const int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(tcgetattr(fd, &settings), 0);
    close(fd);
    return settings;
  }

  std::vector<int> peers;
  testing_support::FakeClock testClock;
  std::string slavePath;
};

// The same tests for bytes sent one by one and in blocks.
class FossilSendTest : public FossilDriverTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FossilDriverTest::SetUp();
    sendInBlocks = GetParam();
  }
  void TearDown() override {
    sendInBlocks = false;
    FossilDriverTest::TearDown();
  }
};

INSTANTIATE_TEST_SUITE_P(Sending, FossilSendTest, ::testing::Bool(),
                         [](const auto& caseInfo) { return caseInfo.param ? "InBlocks" : "ByteByByte"; });

// A pseudo-terminal keeps speed and stop bits (it forces 8 bits, no parity);
// the whole byte's mapping is in line_tty_test.
TEST_F(FossilDriverTest, PseudoTerminalTakesTheLineSettings) {
  PseudoTerminalLine();
  ASSERT_TRUE(Init());
  const termios raw = SlaveSettings();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & HUPCL, 0u) << "closing must not hang the caller up";
  struct {
    std::uint8_t settings;
    speed_t speed;
    tcflag_t stopBits;
  } const cases[] = {{0xE3, B9600, 0}, {0x03, B19200, 0}, {0x27, B38400, CSTOPB}, {0x43, B300, 0}};
  for (const auto& c : cases) {
    Call(kSetLine, c.settings);
    const termios settings = SlaveSettings();
    EXPECT_EQ(cfgetospeed(&settings), c.speed) << std::hex << int(c.settings);
    EXPECT_EQ(settings.c_cflag & CSTOPB, c.stopBits) << std::hex << int(c.settings);
  }
  Call(kFlowControl, 0xFF);
  const termios flow = SlaveSettings();
  EXPECT_NE(flow.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(flow.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
}

// At the end the device gets back the modes it had, speed included, except
// hang-up on close, which would drop the call.
TEST_F(FossilDriverTest, PseudoTerminalGetsItsModesBackAtTheEnd) {
  PseudoTerminalLine();
  termios before = SlaveSettings();
  before.c_cflag |= HUPCL;
  cfsetospeed(&before, B2400);
  cfsetispeed(&before, B2400);
  {
    const int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);
    close(fd);
  }
  ASSERT_TRUE(Init());
  Call(kSetLine, 0xE3);
  Deinit();
  const termios after = SlaveSettings();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_oflag & OPOST, before.c_oflag & OPOST);
  EXPECT_EQ(cfgetospeed(&after), B2400);
  EXPECT_EQ(after.c_cflag & HUPCL, 0u);
}

TEST_F(FossilDriverTest, PseudoTerminalCarriesBytesUntilTheMasterCloses) {
  const int master = PseudoTerminalLine();
  ASSERT_TRUE(Init());
  EXPECT_TRUE(Carrier());
  EXPECT_FALSE(DataReady());
  WritePeer(master, "hi\r\xFF\x00"s);
  EXPECT_EQ(ReceiveReady(), "hi\r\xFF\x00"s);
  Send("ok\xFF\r\n");
  EXPECT_EQ(ReadPeer(master, 5), "ok\xFF\r\n");

  ClosePeer(master);
  EXPECT_FALSE(Carrier());
  EXPECT_EQ(Receive(), 0) << "a receive on a line that is gone does not wait";
  Send("lost");  // a write after the hang-up harms nothing
  EXPECT_FALSE(Carrier());
}

TEST_F(FossilDriverTest, DtrLowHangsUpALineWithoutModemSignals) {
  const int master = PseudoTerminalLine();
  ASSERT_TRUE(Init());
  Call(kSetDtr, 1);
  EXPECT_TRUE(Carrier()) << "raising DTR changes nothing";
  Call(kSetDtr, 0);
  EXPECT_FALSE(Carrier());
  EXPECT_TRUE(PeerSeesEnd(master));
  EXPECT_TRUE(host::line::LineDescriptors().empty());
  Call(kSetDtr, 1);
  EXPECT_FALSE(Carrier()) << "a hung-up line stays down";
}

TEST_P(FossilSendTest, HandedOverSocketCarriesRawBytes) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  EXPECT_TRUE(Carrier());
  WritePeer(peer, "\xFF\xFB\x01\r\n"s);
  EXPECT_EQ(ReceiveReady(), "\xFF\xFB\x01\r\n"s);
  Send("\xFF\r\x00"s);
  EXPECT_EQ(ReadPeer(peer, 3), "\xFF\r\x00"s);
  ASSERT_EQ(host::line::LineDescriptors().size(), 1u);
  EXPECT_FALSE(host::line::LineDescriptors()[0].wantWrite);
}

// What the caller's end can read now, without waiting.
std::string PeerReadsNow(int fd) {
  char buffer[4096];
  const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

// The echo of bytes read at once (a paste) goes out when the last of them
// has been taken, not byte by byte; a key typed alone goes out at the next
// look for input.
TEST_F(FossilDriverTest, ABurstIsEchoedOnceTakenAndALoneKeyAtOnce) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  WritePeer(peer, "k");
  ASSERT_TRUE(DataReady());
  Send(std::string(1, static_cast<char>(Receive())));
  EXPECT_FALSE(DataReady());
  EXPECT_EQ(PeerReadsNow(peer), "k");
  WritePeer(peer, "pasted");
  std::string echoedEarly;
  while (DataReady()) {
    echoedEarly += PeerReadsNow(peer);
    Send(std::string(1, static_cast<char>(Receive())));
  }
  EXPECT_EQ(echoedEarly, "");
  EXPECT_EQ(PeerReadsNow(peer), "pasted");
}

// A line a read found empty is not read again until a wait finds it
// readable, or, where no wait comes, for a moment at most.
TEST_F(FossilDriverTest, ADrainedLineIsReadAgainAfterAWaitOrAMoment) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  testing_support::FakeClock& clock = UseTestClock();
  EXPECT_FALSE(DataReady());  // the read finds nothing
  ASSERT_EQ(write(peer, "k", 1), 1);
  EXPECT_FALSE(DataReady()) << "not read again at once";
  AwaitLines();
  EXPECT_TRUE(DataReady()) << "the wait found it readable";
  EXPECT_EQ(Receive(), 'k');
  EXPECT_FALSE(DataReady());
  ASSERT_EQ(write(peer, "m", 1), 1);
  clock.Advance(9);
  EXPECT_FALSE(DataReady());
  clock.Advance(1);
  EXPECT_TRUE(DataReady()) << "read again after 10 ms without a wait";
}

bool EndsAtDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// A run is what the buffer holds, up to the byte that ends it or the size
// asked for; the rest is received as before, and a run waits for nothing.
TEST_F(FossilDriverTest, ARunTakesBufferedBytesUpToTheOneThatEndsIt) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  std::uint8_t run[16] = {};
  auto takeRun = [&](std::size_t size) {
    return std::string(reinterpret_cast<const char*>(run), host::line::FossilReceiveRun(0, run, size, EndsAtDigit));
  };
  EXPECT_EQ(takeRun(sizeof run), "") << "nothing received yet";
  WritePeer(peer, "abcdef7gh");
  ASSERT_TRUE(DataReady());
  EXPECT_EQ(takeRun(3), "abc");
  EXPECT_EQ(takeRun(sizeof run), "def");
  EXPECT_EQ(takeRun(sizeof run), "") << "the digit is left";
  EXPECT_EQ(Receive(), '7');
  EXPECT_EQ(takeRun(sizeof run), "gh");
  EXPECT_FALSE(DataReady());
}

TEST_F(FossilDriverTest, SocketCarrierLastsUntilThePeerCloses) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  WritePeer(peer, "last words");
  ClosePeer(peer);
  EXPECT_EQ(ReceiveReady(), "last words") << "what came before the close can still be read";
  AwaitLines();  // the next wait finds the end
  EXPECT_FALSE(Carrier());
  Send(std::string(5000, 'x'));  // no SIGPIPE: the process goes on
  EXPECT_FALSE(Carrier());
  EXPECT_TRUE(host::line::LineDescriptors().empty());
}

TEST_F(FossilDriverTest, DtrLowHangsUpASocket) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  Call(kSetDtr, 0);
  EXPECT_FALSE(Carrier());
  EXPECT_TRUE(PeerSeesEnd(peer));
}

TEST_F(FossilDriverTest, ReceiveWaitsForAByteAndGivesZeroWhenTheLineGoes) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  std::thread caller([peer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!write(peer, "k", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shutdown(peer, SHUT_WR);
  });
  EXPECT_EQ(Receive(), 'k');
  EXPECT_EQ(Receive(), 0);
  caller.join();
  EXPECT_FALSE(Carrier());
}

TEST_F(FossilDriverTest, TelnetLineDecodesWhatArrivesInPieces) {
  const int peer = HandOverSocket("telnet");
  ASSERT_TRUE(Init());
  EXPECT_EQ(ReadPeer(peer, 6), "\xFF\xFB\x01\xFF\xFB\x03") << "WILL ECHO, WILL SUPPRESS-GO-AHEAD";
  const std::string pieces[] = {"a\xFF"s,
                                "\xFF"
                                "b\xFF"s,
                                "\xFA\x18\x00xterm\xFF"s,
                                "\xF0"
                                "c\r"s,
                                "\x00"
                                "d\r"s,
                                "\n\xFF\xFD"s,
                                "\x01"
                                "e\xFF"s,
                                "\xF1"
                                "f"s};
  std::string received;
  for (const std::string& piece : pieces) {
    WritePeer(peer, piece);  // on a socket pair it is readable at once
    received += ReceiveReady();
  }
  EXPECT_EQ(received,
            "a\xFF"
            "bc\rd\ref");
  EXPECT_FALSE(DataReady()) << "a command alone is no data";
}

TEST_P(FossilSendTest, TelnetLineDoubles255Sent) {
  const int peer = HandOverSocket("telnet");
  ASSERT_TRUE(Init());
  ReadPeer(peer, 6);
  Send("x\xFFy\xFF");
  Send("\xFF");
  EXPECT_EQ(ReadPeer(peer, 8), "x\xFF\xFFy\xFF\xFF\xFF\xFF");
}

TEST_P(FossilSendTest, NothingIsLostToASlowReader) {
  const int peer = HandOverSocket("fd");
  const int small = 4096;
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(Init());
  std::string sent(1 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);

  // The caller starts reading only once everything is sent, then takes small
  // bites with pauses.
  std::atomic<bool> start{false};
  std::string arrived;
  std::thread caller([peer, &start, &arrived] {
    while (!start) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    char buffer[4096];
    for (ssize_t got; (got = read(peer, buffer, sizeof buffer)) > 0;) {
      arrived.append(buffer, static_cast<std::size_t>(got));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  Send(sent);
  const std::vector<host::line::LinePoll> lines = host::line::LineDescriptors();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].wantWrite) << "the line cannot have taken it all";
  start = true;
  for (int rounds = 0; rounds < 10000 && host::line::LineDescriptors()[0].wantWrite; ++rounds) {
    pollfd writable{lines[0].fd, POLLOUT, 0};
    poll(&writable, 1, 10);
    host::line::ServiceLines();
  }
  Deinit();
  caller.join();
  EXPECT_EQ(arrived.size(), sent.size());
  EXPECT_TRUE(arrived == sent);
}

TEST_P(FossilSendTest, LastLineReachesThePeerThroughDeinit) {
  for (const std::string scheme : {"fd", "telnet"}) {
    const int peer = HandOverSocket(scheme);
    ASSERT_TRUE(Init());
    Send("Goodbye!\r\n");
    Deinit();
    std::string seen = ReadPeer(peer, 100);
    if (scheme == "telnet") seen.erase(0, 6);
    EXPECT_EQ(seen, "Goodbye!\r\n") << scheme;
  }
}

TEST_F(FossilDriverTest, LastLineReachesAPseudoTerminalThroughDeinit) {
  const int master = PseudoTerminalLine();
  ASSERT_TRUE(Init());
  Send("Goodbye!\r\n");
  Deinit();
  EXPECT_EQ(ReadPeer(master, 10), "Goodbye!\r\n");
}

// The bounds below run on a test clock: a wait that finds the line still full
// lets its whole timeout pass at once.
TEST_F(FossilDriverTest, DeinitGivesUpOnAPeerThatReadsNothingAfterThreeSeconds) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  testing_support::FakeClock& clock = UseTestClock();
  Send(std::string(1 << 20, 'z'));
  const std::uint64_t start = clock.now;
  Deinit();
  EXPECT_GE(clock.now - start, 3000u);
  EXPECT_LT(clock.now - start, 3100u);
  EXPECT_TRUE(host::line::LineDescriptors().empty());
  EXPECT_FALSE(Carrier()) << "the port is closed";
  char byte;
  EXPECT_EQ(read(peer, &byte, 1), 1) << "what the line took is still there";
}

// The queue for a caller who reads nothing stops at its limit: bytes beyond
// it are refused, and a line that has refused them for the stall bound is hung
// up.
TEST_P(FossilSendTest, ACallerWhoReadsNothingIsHungUpOnceTheQueueIsFull) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  testing_support::FakeClock& clock = UseTestClock();
  const std::string chunk(sendInBlocks ? kBlockSize : 1, 'q');
  std::size_t taken = 0;
  for (std::size_t n = 1; n > 0 && taken < (5u << 20); taken += n) n = SendOnce(chunk);
  EXPECT_GE(taken, 4u << 20) << "the queue takes its limit";
  EXPECT_LT(taken, 5u << 20) << "and no more";
  clock.Advance(59000);
  EXPECT_EQ(SendOnce(chunk), 0u) << "refused while the line takes nothing";
  EXPECT_TRUE(Carrier()) << "within the stall bound";
  EXPECT_EQ(host::line::LineStallLeft(), 1000) << "the idle wait wakes at the bound";
  clock.Advance(1000);
  EXPECT_EQ(SendOnce(chunk), 0u);
  EXPECT_FALSE(Carrier());
  EXPECT_TRUE(host::line::LineDescriptors().empty());
  EXPECT_EQ(Call(kTransmitNoWait, 'x'), 0) << "nothing more is taken";
  const std::uint8_t block[] = {'a', 'b'};
  EXPECT_EQ(host::line::FossilSendBlock(0, block, sizeof block), 0u);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(peer, buffer, sizeof buffer)) > 0) {}
  EXPECT_EQ(got, 0) << "the caller sees the line closed";
}

TEST_F(FossilDriverTest, PurgesDropBufferedAndPendingBytes) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  WritePeer(peer, "abc");
  EXPECT_TRUE(DataReady());  // now in the driver's buffer
  WritePeer(peer, "def");    // and this in the system's
  Call(kPurgeInput);
  EXPECT_FALSE(DataReady());
  WritePeer(peer, "g");
  EXPECT_EQ(ReceiveReady(), "g");

  Send("never sent");
  Call(kPurgeOutput);
  Deinit();
  EXPECT_TRUE(PeerSeesEnd(peer));
}

TEST_F(FossilDriverTest, PseudoTerminalPurgeDropsInput) {
  const int master = PseudoTerminalLine();
  ASSERT_TRUE(Init());
  WritePeer(master, "abc");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Call(kPurgeInput);
  EXPECT_FALSE(DataReady());
}

TEST_F(FossilDriverTest, InitOfAnOpenPortKeepsIt) {
  const int peer = HandOverSocket("fd");
  ASSERT_TRUE(Init());
  WritePeer(peer, "q");
  EXPECT_TRUE(DataReady());
  unsetenv("DOOR_COM1");  // a second init does not look at the name again
  ASSERT_TRUE(Init());
  EXPECT_EQ(ReceiveReady(), "q");
}

TEST_F(FossilDriverTest, InitFailsWhereNoLineOpens) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[0]);
  close(pair[1]);
  const std::string names[] = {"/nonexistent/ttyS0",
                               "/dev/null",
                               "fd:",
                               "fd:x",
                               "fd:-1",
                               "telnet:3x",
                               "fd:" + std::to_string(pair[0]),
                               "telnet:" + std::to_string(pair[1])};
  for (const std::string& name : names) {
    setenv("DOOR_COM1", name.c_str(), 1);
    EXPECT_NE(Call(kInit), kSignature) << name;
    EXPECT_EQ(Call(kStatus), 0) << "no carrier, no data on " << name;
    EXPECT_TRUE(host::line::LineDescriptors().empty());
  }
}

// A handed-over descriptor that is no serial device fails as one and is left
// as the BBS handed it over: blocking, for the BBS to use again.
TEST_F(FossilDriverTest, AFailedSerialHandOverLeavesTheDescriptorAsItWas) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  peers.insert(peers.end(), {pair[0], pair[1]});
  setenv("DOOR_COM1", ("serial:" + std::to_string(pair[0])).c_str(), 1);
  EXPECT_NE(Call(kInit), kSignature);
  EXPECT_EQ(fcntl(pair[0], F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(FossilDriverTest, CallsOnAPortNeverOpenedDoNothing) {
  Deinit(7);
  EXPECT_EQ(Call(kStatus, 0, 7), 0);
  EXPECT_EQ(Call(kReceive, 0, 7), 0);
  EXPECT_EQ(Call(kTransmitNoWait, 'x', 7), 0);
  Call(kSetDtr, 0, 7);
  Deinit(7);
  EXPECT_TRUE(host::line::LineDescriptors().empty());
}

}  // namespace
