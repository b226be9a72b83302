// The door under a Linux BBS of today: a stdio door on a pseudo-terminal and
// on sockets, handed-over terminals in raw mode, DOOR32.SYS, a caller whose
// terminal speaks UTF-8, the door log, a file that stays locked, long Linux
// drop paths and COM10, telnet options refused, and serial speeds the
// line-settings byte cannot carry.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/door_session.h"
#include "support/editor_picture.h"
#include "support/file_bytes.h"
#include "support/loopback_listener.h"
#include "support/plain_text.h"
#include "support/process_probe.h"
#include "support/score_records.h"
#include "support/timeouts.h"

namespace {

using namespace testing_support::typed;

using namespace testing_support;
using testing_support::CallerKind;
using testing_support::EditorPicture;
using testing_support::LoopbackListener;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

using testing_support::kTimeoutMs;
// Number of records in the score files that NumberedScoreFile writes for these tests.
// DifferencesFromEditor draws its expected counter from it, so a test must write such a file
// before comparing pictures. Tests that keep the sample BBS's own file look for "1 of 28" instead.
constexpr int kRecords = 40;
// The terminal sequence that switches to the alternate screen. The sysop's console sends it when
// it starts, so finding it among the caller's bytes would mean that the console was drawn on the
// caller's line.
const std::string kAlternateScreen = "\x1b[?1049h";
// Whether a line of the door log begins as every one must: date, time and
// node, "2026-12-24 15:04:05 node 1: ".
bool StartsWithStampAndNode(const std::string& line) {
  // Each # stands for one digit and every other character for itself. The shape is 25 characters
  // long, so in "2026-12-24 15:04:05 node 1: " the node number starts at index 25.
  const std::string shape = "####-##-## ##:##:## node ";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    // The condition picks the test for this position: a digit where the shape has #, an exact
    // match elsewhere. The length check above keeps line[i] within the line.
    if (shape[i] == '#' ? !digit : line[i] != shape[i]) return false;
  }
  std::size_t end = shape.size();
  while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])) != 0) ++end;
  // At least one digit must have followed "node ", and the number must be closed by a colon and a
  // space. A line that stops right after the number compares a shorter piece and fails, with no
  // read past its end.
  return end > shape.size() && line.compare(end, 2, ": ") == 0;
}

// The door's standard error: a pipe whose read end the test keeps.
class ErrorPipe {
 public:
  ErrorPipe() {
    // Close-on-exec keeps the pipe's own two descriptors out of any program started later, so a
    // stray copy of the write end cannot hold the pipe open. If the pipe cannot be made, both ends
    // become -1, which the destructor skips.
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ErrorPipe() {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  // The object owns two descriptors; a copy would close them a second time.
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;

  int WriteEnd() const { return fds_[1]; }
  // Everything the door wrote; call once the door has ended.
  std::string Text() {
    // The test's own write end has to go first: read reports the end of the pipe only once no
    // write end is left, and would block here otherwise. Setting the slot to -1 keeps the
    // destructor, or a second call, from closing the number again.
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
    std::string text;
    char buffer[4096];
    // Reads until the end of the pipe (0) or an error (-1), so a pipe that was never made gives an
    // empty text.
    for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  int fds_[2];
};

// Splits at newlines. A newline at the very end adds no empty line, and a last line without one
// still counts.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether some line of the log holds every one of the texts.
bool LogHasLine(const std::vector<std::string>& log, const std::vector<std::string>& texts) {
  // The texts may stand in any order, but must all be on the same line; pieces spread over several
  // lines do not match. An empty log gives false.
  for (const std::string& line : log) {
    bool all = true;
    for (const std::string& text : texts) all = all && line.find(text) != std::string::npos;
    if (all) return true;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The door is taken to wait for a command when the last bytes it sent move the cursor to row 2,
// column 22. Any output after that makes this false again, so it also tells that the picture is
// complete. The " of " of the record counter must have been sent too, so a cursor placed there
// before the panel is drawn does not count.
bool AtCommandPrompt(const std::string& bytes) {
  return bytes.ends_with("\x1b[2;22H") && bytes.find(" of ") != std::string::npos;
}

// Where the caller's picture differs from the editor with record n in its
// panel, on all 25 rows (the status bar is the sysop's alone).
std::string DifferencesFromEditor(const VtermScreen& caller, const std::string& scores, int n) {
  // The expected picture is built from the score bytes passed in, not from the door's output:
  // record n, counted from 1, supplies the panel's fields. An empty result means that the screens
  // agree, hence the comparisons with "".
  const auto picture = EditorPicture(n, kRecords, FieldsOf(RecordOf(scores, n)));
  return testing_support::DifferencesFromScreen(caller, testing_support::ScreenOf(*picture));
}

// Without ICANON each key arrives at once, without ECHO the terminal does not repeat it, and
// without ISIG Ctrl-C is an ordinary byte. With OPOST off newlines go out unchanged, and eight
// data bits let the code page 437 characters above 127 through.
void ExpectRaw(const termios& modes) {
  EXPECT_FALSE(modes.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(modes.c_oflag & OPOST);
  EXPECT_EQ(modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

// Line editing and echo are what a shell's user would miss first, so these two flags stand for a
// terminal that was given back.
void ExpectCooked(const termios& modes) {
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
}

// ---------------------------------------------------------------------------
// A stdio door: the caller on standard input and output.

enum class StdioLine { pseudoTerminal, socket, telnetSocket };
// How the caller goes away. Only hangUpSignal is looked at by the test; for the other two,
// StdioDoor::EndInput chooses the action by the kind of line, so a case must pair its ending with
// the fitting line.
enum class StdioEnding { hangUpSignal, terminalClosed, endOfInput };

struct StdioCase {
  const char* name;
  StdioLine line;
  StdioEnding ending;
};

// One run of a stdio door: the caller either on the pseudo-terminal the door
// runs on, or on a socket handed over as standard input and output; standard
// error a pipe unless it is to be the caller's line too.
class StdioDoor {
 public:
  // The CallerLine is made for every kind of line but handed to the door only for the socket
  // kinds. On a pseudo-terminal the caller's side is the PtyProcess itself.
  StdioDoor(const TempBbs& bbs, StdioLine line, bool errorOnTheLine = false)
      : line_(line), caller_(CallerKind::telnet) {
    PtyOptions options;
    options.argv = {SKORPAD_BINARY};
    options.workingDirectory = bbs.Root().string();
    options.environment = {std::string("DOOR_COM1=") + (line == StdioLine::telnetSocket ? "stdio:telnet" : "stdio"),
                           "DOOR_LOG=" + (bbs.Root() / "door.log").string()};
    // Each pair holds the descriptor number the door sees and the test's descriptor behind it. One
    // socket end becomes both 0 and 1, so the door reads and writes the same connection while its
    // console stays on the pseudo-terminal.
    if (line != StdioLine::pseudoTerminal) {
      const int doorEnd = caller_.InheritedFds().at(0).second;
      options.inheritedFds = {{0, doorEnd}, {1, doorEnd}};
    }
    // Without this entry descriptor 2 is left as it is, which on a pseudo-terminal line is the
    // caller's own terminal. That is the case StdioReportTest needs.
    if (!errorOnTheLine) options.inheritedFds.push_back({2, errors.WriteEnd()});
    process = std::make_unique<PtyProcess>(options);
  }

  bool OnTerminal() const { return line_ == StdioLine::pseudoTerminal; }

  // What the caller's terminal shows of what the door sent.
  std::string Shown() const { return OnTerminal() ? process->Output() : caller_.Shown(); }
  // The bytes as they came, telnet commands included, where Shown leaves those out on a socket.
  // Checks that something was not sent to the caller use this one. On a pseudo-terminal both are
  // the same.
  const std::string& Received() const { return OnTerminal() ? process->Output() : caller_.Received(); }

  void Type(const std::string& keys) {
    if (OnTerminal()) {
      process->Write(keys);
    } else {
      caller_.Type(keys);
    }
  }

  // Waits for a condition while reading both sides. A door whose terminal or socket buffer is full
  // would block in its write and never reach the state waited for, so the side that is not under
  // test is read as well. False means that the time ran out.
  bool Pump(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (SteadyClock::now() > deadline) return false;
      process->ReadFor(5);
      caller_.Drain(5);
    }
    return true;
  }

  // The prompt of the previous command is still the end of the output when a key has just been
  // typed. Requiring more bytes than at the time of the call keeps that old prompt from passing
  // for the answer, so call this straight after Type.
  bool PumpToPrompt() {
    const std::size_t before = Shown().size();
    return Pump([&] { return Shown().size() > before && AtCommandPrompt(Shown()); });
  }

  // Plays everything shown so far into a fresh code page 437 terminal. The result is a snapshot:
  // later output does not appear on it.
  std::unique_ptr<VtermScreen> CallerScreen() const {
    auto screen = std::make_unique<VtermScreen>();
    screen->FeedCp437(Shown());
    return screen;
  }

  // The caller's end of input: the socket closed for writing, or the
  // terminal hung up.
  void EndInput() {
    // Closing the socket for writing only lets the door read an end of input while its last output
    // can still be received, which the checks on Received and Shown rely on.
    if (OnTerminal()) {
      process->CloseTerminal();
    } else {
      shutdown(caller_.EndFd(), SHUT_WR);
    }
  }

  // Keeps reading until the door has ended, takes what is still in the socket, then collects the
  // exit status. If the door does not end in time, Pump's false is passed over and the returned
  // ended flag is what the tests check.
  testing_support::ProcessEnd Finish() {
    Pump([&] { return process->Ended(); });
    caller_.Drain(0);
    return process->Wait(kTimeoutMs);
  }

  // Read it with Text after Finish: while the door runs it holds a write end, and Text would wait
  // for it.
  ErrorPipe errors;
  std::unique_ptr<PtyProcess> process;

 private:
  StdioLine line_;
  testing_support::CallerLine caller_;
};

class StdioDoorTest : public ::testing::TestWithParam<StdioCase> {};

// One run in four steps: the first picture, a move to record 2, an edit of that record, and the
// loss of the caller. The edit comes before the loss so that the file can be checked while the
// door is still running.
TEST_P(StdioDoorTest, TheCallerSeesOnlyTheDoorAndAnEditLandsInTheFile) {
  const StdioCase& c = GetParam();
  TempBbs bbs;
  bbs.WriteScores(NumberedScoreFile(kRecords));
  const std::string before = bbs.ScoreBytes();
  StdioDoor door(bbs, c.line);
  ASSERT_TRUE(door.PumpToPrompt()) << PlainText(door.Shown());
  EXPECT_EQ(DifferencesFromEditor(*door.CallerScreen(), before, 1), "");
  // Modes can be asked of the pseudo-terminal only; a socket has no terminal settings.
  if (door.OnTerminal()) ExpectRaw(door.process->Modes());

  // Keys arrive one by one, not echoed by the terminal.
  door.Type("]");
  ASSERT_TRUE(door.PumpToPrompt());
  // Key b opens the lines field of the record shown, here record 2 after the "]". The old value is
  // cleared first, as the new digits would otherwise join it.
  door.Type("b" + kClearField + "4321\r");
  // The prompt alone is not enough here: the new value must have been shown to the caller before
  // the file is compared.
  ASSERT_TRUE(
      door.Pump([&] { return door.Shown().find("4321") != std::string::npos && AtCommandPrompt(door.Shown()); }));
  const std::string expected = WithRecordEdited(before, 2, [](ScoreFields& f) { f.lines = 4321; });
  // The whole file is compared, so a change to any other field or record fails the test as well.
  EXPECT_EQ(bbs.ScoreBytes(), expected);
  EXPECT_EQ(DifferencesFromEditor(*door.CallerScreen(), expected, 2), "");

  if (c.ending == StdioEnding::hangUpSignal) {
    door.process->Signal(SIGHUP);
  } else {
    door.EndInput();
  }
  const auto end = door.Finish();
  ASSERT_TRUE(end.ended);
  // No signal ended the door: even after SIGHUP it left by its own exit, with code 10 for a lost
  // carrier. A door killed by the signal could not have written its log line or restored the
  // terminal.
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 10);
  EXPECT_EQ(door.Received().find(kAlternateScreen), std::string::npos) << "the sysop console stays off the line";
  EXPECT_EQ(PlainText(door.Shown()).find("carrier"), std::string::npos) << "the report stays off the line";
  // The report must still exist somewhere: it is absent from the line, and present on standard
  // error and in the log.
  EXPECT_NE(door.errors.Text().find(kCarrierLine), std::string::npos);
  const auto log = LinesOf(ReadBytes(bbs.Root() / "door.log"));
  EXPECT_TRUE(LogHasLine(log, {"carrier dropped"})) << Joined(log);
  // Only after the signal is there still a terminal to look at; in the other pseudo-terminal case
  // EndInput has closed it.
  if (door.OnTerminal() && c.ending == StdioEnding::hangUpSignal) ExpectCooked(door.process->Modes());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StdioDoorTest,
    ::testing::Values(StdioCase{"PseudoTerminalHangUpSignal", StdioLine::pseudoTerminal, StdioEnding::hangUpSignal},
                      StdioCase{"PseudoTerminalHungUp", StdioLine::pseudoTerminal, StdioEnding::terminalClosed},
                      StdioCase{"SocketEndOfInput", StdioLine::socket, StdioEnding::endOfInput},
                      StdioCase{"TelnetSocketEndOfInput", StdioLine::telnetSocket, StdioEnding::endOfInput}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct ReportCase {
  const char* name;
  StdioLine line;
  // True leaves standard error on the caller's terminal. The door then has to notice that a report
  // written there would reach the caller.
  bool errorOnTheLine;
};

class StdioReportTest : public ::testing::TestWithParam<ReportCase> {};

// STAKKA.DAT missing: its report comes after the line is open.
TEST_P(StdioReportTest, ALocalReportGoesToStandardErrorAndTheLogNeverToTheCaller) {
  const ReportCase& c = GetParam();
  TempBbs bbs;
  std::filesystem::remove(ScoresPath(bbs));
  StdioDoor door(bbs, c.line, c.errorOnTheLine);
  const auto end = door.Finish();
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 3);
  // Checks the raw bytes, so the file's name would be found even between telnet commands or screen
  // sequences.
  EXPECT_EQ(door.Received().find("STAKKA.DAT"), std::string::npos) << PlainText(door.Received());
  const std::string errors = door.errors.Text();
  // With standard error on the line nothing was connected to the pipe, so the log below is the
  // only place where the report can be checked.
  if (!c.errorOnTheLine) {
    EXPECT_NE(errors.find("Error - STAKKA.DAT not found."), std::string::npos) << errors;
  }
  const auto log = LinesOf(ReadBytes(bbs.Root() / "door.log"));
  EXPECT_TRUE(LogHasLine(log, {"Error - STAKKA.DAT not found."})) << Joined(log);
  EXPECT_TRUE(LogHasLine(log, {"end: STAKKA.DAT not found: DATA/STAKKA.DAT, exit code 3"})) << Joined(log);
}

INSTANTIATE_TEST_SUITE_P(Lines, StdioReportTest,
                         ::testing::Values(ReportCase{"PseudoTerminal", StdioLine::pseudoTerminal, false},
                                           ReportCase{"PseudoTerminalAlsoStandardError", StdioLine::pseudoTerminal,
                                                      true},
                                           ReportCase{"Socket", StdioLine::socket, false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// A terminal handed over as fd:N is raw while the door runs, cooked after.

// Reads the sysop's console and the caller's end of the line until done, or
// the time is up; what the line brought is appended to received.
bool PumpWithPeer(PtyProcess& console, int peer, std::string& received, const std::function<bool()>& done) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!done() && SteadyClock::now() < deadline) {
    // The console is read too, though its output is not used here: left unread, it could fill up
    // and stop the door.
    console.ReadFor(5);
    pollfd p{peer, POLLIN, 0};
    char buffer[4096];
    // A hang-up alone makes poll return without POLLIN, and then nothing is read. The loop does
    // not end on a closed line; it goes on until the condition holds or the time is up.
    if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(peer, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return done();
}

TEST(HandedOverTerminalTest, IsRawWhileTheDoorRunsAndRestoredAfter) {
  TempBbs bbs;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Establishes the starting state. Without it the last check could not tell a restored terminal
  // from one that had been in that state for other reasons.
  ExpectCooked([&] {
    termios modes{};
    tcgetattr(master, &modes);
    return modes;
  }());
  PtyOptions options;
  options.argv = {SKORPAD_BINARY};
  options.workingDirectory = bbs.Root().string();
  options.environment = {"DOOR_COM1=fd:5", "DOOR_LOG="};
  // The door finds the terminal as its descriptor 5, the number named in DOOR_COM1. Its own
  // standard descriptors stay on the console's pseudo-terminal.
  options.inheritedFds = {{5, slave}};
  PtyProcess console(options);
  // The door holds its own copy by now. The test keeps the master alone, through which it types,
  // reads, and asks for the terminal's settings, also after the door has gone.
  close(slave);
  std::string received;
  auto pump = [&](const std::function<bool()>& done) { return PumpWithPeer(console, master, received, done); };
  ASSERT_TRUE(pump([&] { return AtCommandPrompt(received); }));
  termios running{};
  tcgetattr(master, &running);
  ExpectRaw(running);
  // Marks where the answer begins, so the echo check below looks only at bytes sent after the key.
  const std::size_t before = received.size();
  ASSERT_EQ(write(master, "]", 1), 1);  // no Enter: the key arrives at once
  ASSERT_TRUE(pump([&] { return received.substr(before).find("2 of") != std::string::npos; }));
  EXPECT_EQ(received.substr(before).find(']'), std::string::npos) << "the terminal did not echo the key";
  ASSERT_EQ(write(master, "\x1b", 1), 1);
  const auto end = console.Wait(kTimeoutMs);
  EXPECT_EQ(end.exitCode, 0);
  termios after{};
  tcgetattr(master, &after);
  ExpectCooked(after);
  close(master);
}

// ---------------------------------------------------------------------------
// tcp:HOST:PORT: the door connects to a BBS that listens for it, and the
// connection is its line, raw or speaking telnet.

// The door started on a BBS that listens for it, with the settings given; its
// connection, and what came on it, once it is at the command prompt.
struct DoorOnTcp {
  // Start has to succeed before Pump or Type is used: it sets both console and peer. The struct
  // owns the accepted connection and closes it when it goes.
  std::unique_ptr<PtyProcess> console;
  int peer = -1;
  std::string received;

  ~DoorOnTcp() {
    if (peer >= 0) close(peer);
  }
  ::testing::AssertionResult Start(const TempBbs& bbs, const LoopbackListener& listening,
                                   const std::vector<std::string>& environment) {
    PtyOptions options;
    options.argv = {SKORPAD_BINARY};
    options.workingDirectory = bbs.Root().string();
    options.environment = environment;
    // The listener exists before the door starts, so a connection made before Accept is reached
    // waits in its queue. Accept gives a negative number when no door connects in time.
    console = std::make_unique<PtyProcess>(options);
    peer = listening.Accept(kTimeoutMs);
    if (peer < 0) return ::testing::AssertionFailure() << "the door did not connect";
    if (!Pump([&] { return AtCommandPrompt(received); }))
      return ::testing::AssertionFailure() << console->Output() << PlainText(received);
    return ::testing::AssertionSuccess();
  }
  bool Pump(const std::function<bool()>& done) { return PumpWithPeer(*console, peer, received, done); }
  void Type(const std::string& keys) const {
    // A failed assertion leaves only Type, not the test that called it; such a test then fails at
    // its next wait as well.
    ASSERT_EQ(write(peer, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
};

class TcpLineTest : public ::testing::TestWithParam<bool> {};

TEST_P(TcpLineTest, TheDoorConnectsAndTheConnectionIsItsLine) {
  const bool telnet = GetParam();
  const LoopbackListener listening;
  TempBbs bbs;
  DoorOnTcp door;
  ASSERT_TRUE(
      door.Start(bbs, listening, {"DOOR_COM1=" + listening.Setting() + (telnet ? ":telnet" : ""), "DOOR_LOG="}));
  // Comparing with the flag checks both directions in one line: the three greeting bytes must open
  // a telnet line and must not open a raw one.
  EXPECT_EQ(door.received.starts_with("\xff\xfb\x01"), telnet) << "the telnet greeting, and only on a telnet line";
  const std::size_t before = door.received.size();
  door.Type("]");
  EXPECT_TRUE(door.Pump([&] { return door.received.substr(before).find("2 of") != std::string::npos; }));
  door.Type("\x1b");
  EXPECT_EQ(door.console->Wait(kTimeoutMs).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TcpLineTest, ::testing::Bool(),
                         [](const auto& caseInfo) { return std::string(caseInfo.param ? "Telnet" : "Raw"); });

// ---------------------------------------------------------------------------
// DOOR32.SYS.

const std::string kDoor32Config = "4\r\nNODE1\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\nDATA\r\n";

// The last line gives node 3 although the file lies in NODE1. A log line with "node 3: " thus
// shows that the number came from this file and not from the directory. The name Ann Example and
// the 42 minutes serve the same purpose.
std::string Door32Sys(int commType, int handle) {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nMystic BBS 1.12\r\n7\r\nAnn Example\r\nNight Owl\r\n100\r\n42\r\n1\r\n3\r\n";
}

struct Door32Case {
  const char* name;
  int commType;
};

class Door32Test : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32Test, TheCallerAndTheLineComeFromTheFile) {
  const Door32Case& c = GetParam();
  TempBbs bbs;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", kDoor32Config);
  // With DOOR.SYS gone, the caller's data can come from DOOR32.SYS alone. The file written below
  // has a lower-case name, which the door must find too.
  std::filesystem::remove(bbs.Root() / "NODE1" / "DOOR.SYS");
  testing_support::CallerLine caller(CallerKind::telnet);
  // The first number of the pair is the descriptor as the door will see it, which is what a BBS
  // writes into the file.
  const int handle = caller.InheritedFds().at(0).first;
  WriteBytes(bbs.Root() / "NODE1" / "door32.sys", Door32Sys(c.commType, handle));
  PtyOptions options;
  options.argv = {SKORPAD_BINARY};
  options.workingDirectory = bbs.Root().string();
  options.environment = {"DOOR_LOG=" + (bbs.Root() / "door.log").string()};
  // A local run (comm type 0) is given no descriptor, although the file names one. The handle has
  // to be ignored in that case.
  if (c.commType != 0) options.inheritedFds = caller.InheritedFds();
  PtyProcess console(options);
  // Replays all console output into a new terminal at each call, so a condition that is polled
  // sees the present screen.
  const auto localScreen = [&] {
    auto screen = std::make_unique<VtermScreen>();
    screen->Feed(console.Output());
    return screen;
  };
  auto pump = [&](const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!done() && SteadyClock::now() < deadline) {
      console.ReadFor(5);
      caller.Drain(5);
    }
    return done();
  };
  ASSERT_TRUE(pump([&] { return localScreen()->RowText(4).find("1 of 28") != std::string::npos; })) << console.Output();
  // The status bar on row 25 is waited for separately, as it may be drawn later than the record
  // counter on row 4.
  ASSERT_TRUE(pump([&] {
    const std::string status = localScreen()->RowText(25);
    return status.find("Ann Example") != std::string::npos && status.find("42") != std::string::npos;
  })) << localScreen()->RowText(25);
  // The telnet caller types on the line and leaves with ESC there; in the local case the same ESC
  // comes from the console's keyboard.
  if (c.commType == 2) {
    ASSERT_TRUE(pump([&] { return AtCommandPrompt(caller.Shown()); }));
    caller.Type("]");
    ASSERT_TRUE(pump([&] { return PlainText(caller.Shown()).find("2 of 28") != std::string::npos; }));
    caller.Type("\x1b");
  } else {
    EXPECT_TRUE(caller.Received().empty()) << "a local run opens no line";
    console.Write("\x1b");
  }
  const auto end = console.Wait(kTimeoutMs);
  EXPECT_EQ(end.exitCode, 0);
  const auto log = LinesOf(ReadBytes(bbs.Root() / "door.log"));
  EXPECT_TRUE(LogHasLine(log, {"node 3: ", "Ann Example", "42 minutes"})) << Joined(log);
}

INSTANTIATE_TEST_SUITE_P(CommTypes, Door32Test, ::testing::Values(Door32Case{"Local", 0}, Door32Case{"Telnet", 2}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The sysop's DOOR_COM1 names the line over DOOR32.SYS's handle, here the
// sysop's terminal itself: the line and the console both hold that terminal,
// and whichever lets go of it first, the sysop's shell gets it back as it
// was.
TEST(Door32Test, ALineOnTheSysopsTerminalLeavesItAsFound) {
  TempBbs bbs;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", kDoor32Config);
  std::filesystem::remove(bbs.Root() / "NODE1" / "DOOR.SYS");
  WriteBytes(bbs.Root() / "NODE1" / "door32.sys", Door32Sys(2, 0));
  PtyOptions options;
  options.argv = {SKORPAD_BINARY};
  options.workingDirectory = bbs.Root().string();
  // Handle 0 taken from the file alone is refused, as Door32HandleNotPassedTest expects. The same
  // descriptor named by the sysop in DOOR_COM1 is accepted, and this setting makes the difference.
  options.environment = {"DOOR_LOG=", "DOOR_COM1=telnet:0"};
  PtyProcess console(options);
  const auto shows = [](const std::string& output) {
    VtermScreen screen;
    screen.Feed(output);
    return screen.RowText(4).find("1 of 28") != std::string::npos;
  };
  ASSERT_TRUE(console.ReadUntil(shows, kTimeoutMs)) << console.Output();
  // The settings are checked twice, here and after the end. If either holder saved them after the
  // other had already made the terminal raw, putting that state back last would leave the shell in
  // raw mode.
  ExpectRaw(console.Modes());
  console.Write("\x1b");
  const auto end = console.Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  ExpectCooked(console.Modes());
}

// A run headless, as a BBS starts a door without a terminal: the shell's
// descriptors 3 to 7 closed, the arguments and redirections given (standard
// input closed with "<&-"); the exit status, and what the door wrote to
// standard output and standard error.
struct HeadlessRun {
  // The status as std::system returns it, not yet an exit code; pass it through ExitStatusCode.
  int status = -1;
  std::string output;
};

HeadlessRun RunHeadless(const TempBbs& bbs, const std::string& environment, const std::string& arguments) {
  // Closing 3 to 7 keeps descriptors of the test program from standing in for a line. The
  // environment and arguments are pasted in unquoted: assignments go before the command, and the
  // shell carries out redirections such as "</dev/null". A value with spaces would be split. After
  // 20 seconds timeout ends a door that hangs, so the test fails on its exit code instead of
  // waiting.
  const std::string command = "cd '" + bbs.Root().string() +
                              "' && exec 3>&- 4>&- 5>&- 6>&- 7>&- && DOOR_LOG=door.log " + environment +
                              " timeout 20 '" SKORPAD_BINARY "' " + arguments + " >output.txt 2>&1";
  HeadlessRun run;
  run.status = std::system(command.c_str());
  // Standard output and standard error share this file, and each run in the same BBS directory
  // overwrites it, so it is read at once.
  run.output = ReadBytes(bbs.Root() / "output.txt");
  return run;
}

// The first bytes a telnet line is sent: the door's WILL ECHO.
constexpr std::string_view kTelnetGreeting = "\xff\xfb\x01";

// The report ExpectLineRefused looks for unless a test gives its own, as the one for an unusable
// DOOR32.SYS handle does.
constexpr std::string_view kFossilError = "error initializing fossil driver!";

// Exit code 5 with the report in the log, and nothing of the line on the
// sysop's side.
void ExpectLineRefused(const TempBbs& bbs, int exitCode, const std::string& sysopSide,
                       std::string_view report = kFossilError) {
  // The run must have set DOOR_LOG=door.log, relative to the BBS directory, since the report is
  // looked for there. The greeting is the first thing a telnet line sends; its absence on the
  // sysop's side shows that no descriptor of the sysop's was opened as the line.
  EXPECT_EQ(exitCode, 5) << sysopSide;
  const auto log = LinesOf(ReadBytes(bbs.Root() / "door.log"));
  EXPECT_TRUE(LogHasLine(log, {"report: " + std::string(report)})) << Joined(log);
  EXPECT_EQ(sysopSide.find(kTelnetGreeting), std::string::npos) << "the line's bytes went to the sysop";
}

// A run that did not end by an exit, or that could not be started, becomes -1, which matches none
// of the door's expected codes.
int ExitStatusCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// A DOOR32.SYS handle that names no descriptor the BBS passed (-1 or 0, as
// packages write when they pass none, or a socket left close-on-exec) is no
// line, whatever descriptor of the door's own gets its number: the report
// names the handle, and the check points to DOOR_COM1=tcp:.
class Door32HandleNotPassedTest : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Headless, the check and then a real run are tried on the same set-up, and both must end with
// code 5. With a sysop's terminal only the real run is made, as there descriptors 0 to 2 are open
// on a terminal the door could mistake for the caller.
TEST_P(Door32HandleNotPassedTest, IsReportedAndNothingReachesTheSysop) {
  const auto [handle, sysopTerminal] = GetParam();
  TempBbs bbs;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", kDoor32Config);
  WriteBytes(bbs.Root() / "NODE1" / "DOOR32.SYS", Door32Sys(2, handle));
  const std::string report = "DOOR32.SYS names no descriptor (handle " + std::to_string(handle) + ")!";
  if (!sysopTerminal) {
    const HeadlessRun check = RunHeadless(bbs, "", "--check </dev/null");
    EXPECT_EQ(ExitStatusCode(check.status), 5) << check.output;
    EXPECT_NE(check.output.find("line: COM1, DOOR32.SYS: telnet:" + std::to_string(handle)), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("set DOOR_COM1=tcp:HOST:PORT"), std::string::npos) << check.output;
    const HeadlessRun run = RunHeadless(bbs, "", "</dev/null");
    ExpectLineRefused(bbs, ExitStatusCode(run.status), run.output, report);
    return;
  }
  PtyOptions options;
  options.argv = {SKORPAD_BINARY};
  options.workingDirectory = bbs.Root().string();
  options.environment = {"DOOR_LOG=door.log"};
  PtyProcess console(options);
  const auto end = console.Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  ExpectLineRefused(bbs, end.exitCode, console.Output(), report);
  // The refused line must also leave the sysop's terminal usable.
  ExpectCooked(console.Modes());
}

// Seven handles, each with and without a terminal, give 14 cases. 3 to 7 are the low numbers that
// files opened by the door itself are likely to get, so a check that merely asks whether the
// number is open would take one of them for the caller.
INSTANTIATE_TEST_SUITE_P(Handles, Door32HandleNotPassedTest,
                         ::testing::Combine(::testing::Values(-1, 0, 3, 4, 5, 6, 7), ::testing::Bool()),
                         [](const auto& caseInfo) {
                           // Test names may hold letters, digits and underscores but no minus
                           // sign, so handle -1 without a terminal is named HandleMinus1Headless.
                           const int handle = std::get<0>(caseInfo.param);
                           return "Handle" + (handle < 0 ? "Minus" + std::to_string(-handle) : std::to_string(handle)) +
                                  (std::get<1>(caseInfo.param) ? "WithSysopTerminal" : "Headless");
                         });

// A BBS that listens for its door writes DOOR32.SYS with comm type 2 and
// handle -1; the sysop's DOOR_COM1=tcp: names the line, raw as it says (no
// telnet greeting), and the check agrees.
TEST(Door32ListeningBbsTest, DoorCom1NamesTheLineAndAnEditLands) {
  const LoopbackListener listening;
  TempBbs bbs;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", kDoor32Config);
  WriteBytes(bbs.Root() / "NODE1" / "DOOR32.SYS", Door32Sys(2, -1));
  // The same setting goes to the check and to the real run, so the two are compared on one
  // configuration.
  const std::string line = "DOOR_COM1=" + listening.Setting();
  const HeadlessRun check = RunHeadless(bbs, line, "--check </dev/null");
  EXPECT_EQ(ExitStatusCode(check.status), 0) << check.output;
  // The check has to name both sources: the setting that wins and the handle of DOOR32.SYS that it
  // replaces.
  EXPECT_NE(check.output.find("line: COM1, " + line + " (over DOOR32.SYS: telnet:-1): a connection to 127.0.0.1"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("result: all well"), std::string::npos) << check.output;

  DoorOnTcp door;
  ASSERT_TRUE(door.Start(bbs, listening, {line, "DOOR_LOG=door.log"}));
  EXPECT_FALSE(door.received.starts_with(kTelnetGreeting)) << "a tcp: line is raw unless it says :telnet";
  door.Type("d" + kClearField + "4242\r");
  // Waits on the file and not on the screen, which shows that the new score is written while the
  // door is still running and not first at its end.
  ASSERT_TRUE(door.Pump([&] { return FieldsOf(RecordOf(ReadBytes(ScoresPath(bbs)), 1)).score == 4242; }))
      << PlainText(door.received);
  door.Type("\x1b");
  EXPECT_EQ(door.console->Wait(kTimeoutMs).exitCode, 0);
  const auto log = LinesOf(ReadBytes(bbs.Root() / "door.log"));
  EXPECT_TRUE(LogHasLine(log, {"start: Ann Example, COM1 (" + listening.Setting() + ")"})) << Joined(log);
}

TEST(Door32CommTypeTest, AnUnknownCommTypeIsReportedAndEndsWithExitCodeFive) {
  TempBbs bbs;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", kDoor32Config);
  // 0 and 2 are the types the other tests use. Handle 0 is open here, so it is the type that has
  // to be refused, and the message names it.
  WriteBytes(bbs.Root() / "NODE1" / "DOOR32.SYS", Door32Sys(3, 0));
  const HeadlessRun run = RunHeadless(bbs, "", "</dev/null");
  EXPECT_EQ(ExitStatusCode(run.status), 5) << run.output;
  EXPECT_NE(run.output.find("comm type 3"), std::string::npos) << run.output;
}

// A stdio door whose standard input the BBS left closed: the door's own
// descriptors never stand in for the caller.
TEST(StdioClosedTest, AClosedStandardInputIsNoLine) {
  TempBbs bbs;
  // With descriptor 0 closed, the next file the door opens is given number 0, as the system hands
  // out the lowest free one. A door that looked at standard input only later would take that file
  // for its caller.
  const HeadlessRun run = RunHeadless(bbs, "DOOR_COM1=stdio", "<&-");
  ExpectLineRefused(bbs, ExitStatusCode(run.status), run.output);
}

// ---------------------------------------------------------------------------
// A caller whose terminal speaks UTF-8.

TEST(Utf8CallerTest, SeesTheLocalScreenAndTypesCodePage437) {
  TempBbs bbs;
  DoorSession session;
  session.Start(bbs, {"DOOR_CHARSET=utf8", "DOOR_LOG="});
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  // Reads the caller's bytes as a UTF-8 terminal would and compares them with the sysop's screen.
  // Rows 1 to 24 only: row 25 is the sysop's status bar, which the caller does not get.
  const auto differences = [&] {
    VtermScreen caller;
    caller.FeedUtf8Caller(session.caller.Received());
    return testing_support::DifferencesFromScreen(caller, testing_support::ScreenOf(*session.LocalScreen()), 1, 24);
  };
  // The two outputs travel separately, so for a moment one may be ahead. The comparison is
  // repeated until the screens agree.
  ASSERT_TRUE(session.Pump([&] { return differences().empty(); }, kTimeoutMs)) << differences();

  // u-umlaut, a euro sign (not in code page 437: dropped), then e-acute
  // until the field's 20 characters are full.
  std::string name = "\xc3\xbc\xe2\x82\xac";
  // More letters than fit: after the u-umlaut 19 places are left, so 19 of the 25 are taken and
  // the others must be refused.
  for (int i = 0; i < 25; ++i) name += "\xc3\xa9";
  const std::size_t before = session.caller.Received().size();
  session.caller.Type("a" + kClearField + name + "\r");
  ASSERT_TRUE(
      session.Pump([&] { return session.caller.Received().size() > before && session.AtCommandPrompt(); }, kTimeoutMs));
  ASSERT_TRUE(session.Pump([&] { return differences().empty(); }, kTimeoutMs)) << differences();
  const std::string record = RecordOf(bbs.ScoreBytes(), 1);
  // The record begins with the name: a length byte, then 20 characters. 0x14 is 20, 0x81 is the
  // u-umlaut and 0x82 the e-acute in code page 437, so 1 + 1 + 19 makes the 21 bytes compared. The
  // euro sign has left no trace, not even a placeholder.
  EXPECT_EQ(record.substr(0, 21), "\x14\x81" + std::string(19, '\x82'));
  session.caller.Type("\x1b");
  EXPECT_EQ(session.Finish(kTimeoutMs).exitCode, 0);
}

// ---------------------------------------------------------------------------
// The door log.

TEST(DoorLogTest, RecordsStartChangesReportsAndEndOfEachRun) {
  TempBbs bbs;
  bbs.WriteScores(NumberedScoreFile(kRecords));
  const std::string logPath = (bbs.Root() / "door.log").string();
  {
    // Each run has a scope of its own, so the first session is gone before the second starts on
    // the same BBS and the same log.
    DoorSession session;
    session.Start(bbs, {"DOOR_LOG=" + logPath});
    ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
    auto command = [&](const std::string& keys, const std::string& expected) {
      return session.CallerCommand(keys, expected, kTimeoutMs);
    };
    // The commands run in this order because later log checks name the records: the edits fall on
    // record 2, the deletion on record 3. The reset comes last, as it would wipe the values the
    // edits are to replace.
    ASSERT_TRUE(command("]", "2 of 40"));
    ASSERT_TRUE(command("b" + kClearField + "4321\r", "4321"));
    ASSERT_TRUE(command("a" + kClearField + "Ann\r", "Ann"));
    ASSERT_TRUE(command("]", "3 of 40"));
    ASSERT_TRUE(command("*", "---"));
    // The y confirms the reset. The counter still says 40 afterwards, while the log speaks of
    // records 1 to 28: the reset covers the first 28 and does not shorten the file.
    ASSERT_TRUE(command("=y", "1 of 40"));
    // The same key starts and ends the chat, so each press waits for its own message before the
    // next is sent.
    for (const char* chat : {"chat mode initiated", "chat mode terminated"}) {
      session.console->Write(kAltC);
      ASSERT_TRUE(session.Pump([&] { return PlainText(session.caller.Received()).find(chat) != std::string::npos; },
                               kTimeoutMs));
    }
    session.console->Write(kAltK);
    // Here the sysop ends the run with Alt-K, which has an exit code of its own, 69. The second
    // run ends by a hang-up, code 10.
    const auto end = session.Finish(kTimeoutMs);
    ASSERT_EQ(end.exitCode, 69);
  }
  {
    DoorSession session;
    session.Start(bbs, {"DOOR_LOG=" + logPath});
    ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
    session.caller.HangUp();
    ASSERT_EQ(session.Finish(kTimeoutMs).exitCode, 10);
  }
  const auto log = LinesOf(ReadBytes(logPath));
  for (const std::string& line : log) EXPECT_TRUE(StartsWithStampAndNode(line)) << line;
  const std::string all = Joined(log);
  EXPECT_TRUE(LogHasLine(log, {"start", "Night Owl", "COM1", "59 minutes"})) << all;
  EXPECT_TRUE(LogHasLine(log, {"record 2", "lines", "20", "4321"})) << all;
  // A change is logged with the record, the field, the old value and the new one, so a sysop can
  // undo it by hand: here "Player 2" became "Ann".
  EXPECT_TRUE(LogHasLine(log, {"record 2", "name", "Player 2", "Ann"})) << all;
  EXPECT_TRUE(LogHasLine(log, {"record 3", "deleted", "Player 3"})) << all;
  EXPECT_TRUE(LogHasLine(log, {"records 1 to 28", "reset"})) << all;
  EXPECT_TRUE(LogHasLine(log, {"chat started"})) << all;
  EXPECT_TRUE(LogHasLine(log, {"chat ended"})) << all;
  EXPECT_TRUE(LogHasLine(log, {"end", "sent the caller back", "exit code 69"})) << all;
  EXPECT_TRUE(LogHasLine(log, {"carrier dropped, returning to bbs ..."})) << all;
  EXPECT_TRUE(LogHasLine(log, {"end", "carrier lost", "exit code 10"})) << all;
  int starts = 0;
  // The colon belongs to the search: it finds "node 1: start: ..." but not "chat started". Two
  // starts show that the second run added to the log instead of replacing it.
  for (const std::string& line : log) starts += line.find(": start") != std::string::npos;
  EXPECT_EQ(starts, 2) << all;
}

struct LogSettingCase {
  const char* name;
  std::vector<std::string> environment;
  // Whether SKORPAD.LOG in the BBS directory, the log used when DOOR_LOG is not set, must have
  // been written.
  bool defaultLogWritten;
};

class DoorLogSettingTest : public ::testing::TestWithParam<LogSettingCase> {};

// All three cases must reach the editor and leave with code 0: a log that is turned off or cannot
// be opened must not stop the door.
TEST_P(DoorLogSettingTest, TheDoorRunsWhateverBecomesOfTheLog) {
  TempBbs bbs;
  DoorSession session;
  session.Start(bbs, GetParam().environment);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  session.caller.Type("\x1b");
  EXPECT_EQ(session.Finish(kTimeoutMs).exitCode, 0);
  const std::string defaultLog = ReadBytes(bbs.Root() / "SKORPAD.LOG");
  // A file that does not exist counts as empty here. So a log that cannot be written at its set
  // place must not turn up under the default name either.
  EXPECT_EQ(!defaultLog.empty(), GetParam().defaultLogWritten) << defaultLog;
  if (GetParam().defaultLogWritten) {
    EXPECT_TRUE(LogHasLine(LinesOf(defaultLog), {"end", "exit code 0"})) << defaultLog;
  }
}

// Unset and empty differ: without DOOR_LOG the default log is written, with an empty value none
// is. The third path lies below /proc, where no directory can be created, not even by root.
INSTANTIATE_TEST_SUITE_P(
    Settings, DoorLogSettingTest,
    ::testing::Values(LogSettingCase{"Unset", {}, true}, LogSettingCase{"EmptyTurnsItOff", {"DOOR_LOG="}, false},
                      LogSettingCase{"CannotBeWritten", {"DOOR_LOG=/proc/no-such-dir/door.log"}, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// A file still locked after its retries.

struct LockCase {
  const char* lockedFile;
  const char* report;
};

// Everything the checks need, gathered without assertions, so that RunWithFileLocked can run in a
// thread and the test judges the results afterwards. A false locked means that the set-up failed,
// not the door.
struct LockedRun {
  bool locked = false;
  int status = -1;
  std::string output;
  std::vector<std::string> log;
};

// The door run headless at the local console (/L, the name from standard
// input) while this process holds an exclusive lock on the file.
LockedRun RunWithFileLocked(const LockCase& c) {
  LockedRun run;
  TempBbs bbs;
  const int locked = open((bbs.Root() / c.lockedFile).c_str(), O_RDWR | O_CLOEXEC);
  // The lock belongs to this one opening of the file, so the door's own opening conflicts with it
  // although this process starts the door. Close-on-exec matters: a descriptor inherited by the
  // door would share the lock and keep it held.
  run.locked = locked >= 0 && flock(locked, LOCK_EX) == 0;
  WriteBytes(bbs.Root() / "name.txt", "Jane Sysop\n");
  const std::string command = "cd '" + bbs.Root().string() +
                              "' && DOOR_LOG=door.log timeout 60 '" SKORPAD_BINARY
                              "' /L <name.txt >stdout.txt 2>stderr.txt";
  // Returns when the door has ended. The 60 seconds leave room for its retries and still end a
  // door that waits without limit.
  run.status = std::system(command.c_str());
  // Closing the descriptor releases the lock, so it must come after the run.
  if (locked >= 0) close(locked);
  run.output = ReadBytes(bbs.Root() / "stdout.txt");
  run.log = LinesOf(ReadBytes(bbs.Root() / "door.log"));
  return run;
}

TEST(LockedFileTest, EndsWithExitCodeThreeAndALocalReport) {
  const LockCase cases[] = {{"SKORPAD.CFG", "Error accessing file!"},
                            {"DATA/STAKKA.DAT", "Fatal I/O error opening STAKKA.DAT!"}};
  LockedRun runs[2];
  // The two runs go side by side because each has to wait out the door's retries. Each has its own
  // TempBbs and writes its own element of runs, and nothing is read before both joins, so no lock
  // is needed.
  std::thread first([&] { runs[0] = RunWithFileLocked(cases[0]); });
  std::thread second([&] { runs[1] = RunWithFileLocked(cases[1]); });
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].lockedFile);
    const LockedRun& run = runs[i];
    ASSERT_TRUE(run.locked);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 3);
    EXPECT_NE(run.output.find(cases[i].report), std::string::npos) << run.output;
    EXPECT_TRUE(LogHasLine(run.log, {cases[i].report})) << Joined(run.log);
    EXPECT_TRUE(LogHasLine(run.log, {"end: ", "still locked by another program, exit code 3"})) << Joined(run.log);
  }
}

// ---------------------------------------------------------------------------
// A Linux drop path of 200 characters, and COM10.

struct DropPathCase {
  const char* name;
  bool onTheCommandLine;
};

class LongDropPathTest : public ::testing::TestWithParam<DropPathCase> {};

TEST_P(LongDropPathTest, IsKeptWholeAndComTenIsTheTenthPort) {
  TempBbs bbs;
  std::string directory = (bbs.Root() / "nodes" / "node-one").string();
  // Pads the path to exactly 200 characters: a path of 40 gets a slash and 159 letters, 40 + 1 +
  // 159 = 200. The path so far must be shorter than 200, as the count is unsigned.
  directory += "/" + std::string(200 - directory.size() - 1, 'd');
  ASSERT_EQ(directory.size(), 200u);
  std::filesystem::create_directories(directory);
  std::string doorSys = testing_support::kCallerDoorSys;
  // Replaces the first five characters, "COM1:", with the longer port name and leaves the rest of
  // the file as it is.
  doorSys.replace(0, 5, "COM10:");
  WriteBytes(std::filesystem::path(directory) / "DOOR.SYS", doorSys);
  std::filesystem::remove(bbs.Root() / "NODE1" / "DOOR.SYS");
  // With the path on the command line, SKORPAD.CFG names NODE1, whose DOOR.SYS was removed above.
  // The run can then succeed only if /P takes precedence.
  const std::string line2 = GetParam().onTheCommandLine ? "NODE1" : directory;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", "3\r\n" + line2 + "\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\nDATA\r\n");
  testing_support::CallerLine caller(CallerKind::telnet);
  PtyOptions options;
  options.argv = {SKORPAD_BINARY};
  if (GetParam().onTheCommandLine) options.argv.push_back("/P" + directory);
  options.workingDirectory = bbs.Root().string();
  // COM1 is given a line that does not exist. A door that read only the first digit of COM10 would
  // try that one and fail.
  options.environment = {"DOOR_COM10=" + caller.DoorSetting(), "DOOR_COM1=/no-such-line", "DOOR_LOG="};
  options.inheritedFds = caller.InheritedFds();
  PtyProcess console(options);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
  // Also stops when the door ends early, so a refusal is reported at once and not after the full
  // time.
  while (!AtCommandPrompt(caller.Shown()) && !console.Ended() && SteadyClock::now() < deadline) {
    console.ReadFor(5);
    caller.Drain(5);
  }
  ASSERT_TRUE(AtCommandPrompt(caller.Shown())) << PlainText(console.Output());
  caller.Type("\x1b");
  EXPECT_EQ(console.Wait(kTimeoutMs).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Where, LongDropPathTest,
                         ::testing::Values(DropPathCase{"ConfigurationLineTwo", false},
                                           DropPathCase{"CommandLine", true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Two nodes whose directories differ in case only: the drop path as written
// leads to its own node's drop file, from SKORPAD.CFG and from /P alike.
class NodeDirectoryCaseTest : public ::testing::TestWithParam<DropPathCase> {};

TEST_P(NodeDirectoryCaseTest, TheDropFileIsFoundByItsExactNameFirst) {
  TempBbs bbs;
  // The sample's NODE1 goes first, leaving two directories whose names differ from it, and from
  // each other, in case only. This needs a file system that tells the cases apart.
  std::filesystem::remove_all(bbs.Root() / "NODE1");
  std::string otherCaller = testing_support::kCallerDoorSys;
  // Both names have nine characters, so the rest of the drop file keeps its place. The log then
  // tells by the name which of the two files was read.
  otherCaller.replace(otherCaller.find("Night Owl"), 9, "Other One");
  WriteBytes(bbs.Root() / "Node1" / "DOOR.SYS", otherCaller);
  WriteBytes(bbs.Root() / "node1" / "DOOR.SYS", testing_support::kCallerDoorSys);
  const std::string directory = (bbs.Root() / "node1").string();
  // For the command-line case the configuration says NODE1, which matches both directories when
  // case is ignored and neither exactly. Only the path given with /P leads to the right one.
  const std::string line2 = GetParam().onTheCommandLine ? "NODE1" : directory;
  WriteBytes(bbs.Root() / "SKORPAD.CFG", "3\r\n" + line2 + "\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\nDATA\r\n");
  const std::string pathSwitch = GetParam().onTheCommandLine ? "/P" + directory : "";
  // No line is given for COM1: the run ends once the caller is logged.
  RunHeadless(bbs, "DOOR_COM1=/no-such-line", pathSwitch + " </dev/null");
  const auto log = LinesOf(ReadBytes(bbs.Root() / "door.log"));
  EXPECT_TRUE(LogHasLine(log, {"start: Night Owl"})) << Joined(log);
}

INSTANTIATE_TEST_SUITE_P(Where, NodeDirectoryCaseTest,
                         ::testing::Values(DropPathCase{"InTheConfigFile", false},
                                           DropPathCase{"OnTheCommandLine", true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// Telnet options the door does not support are refused, once each.

std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  // The search goes on one byte after each match, so matches that overlap are counted too.
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

TEST(TelnetOptionsTest, UnsupportedOptionsAreRefusedOnceEach) {
  TempBbs bbs;
  testing_support::CallerLine caller(CallerKind::telnet);
  PtyOptions options;
  options.argv = {SKORPAD_BINARY};
  options.workingDirectory = bbs.Root().string();
  options.environment = {"DOOR_COM1=" + caller.DoorSetting(), "DOOR_LOG="};
  options.inheritedFds = caller.InheritedFds();
  PtyProcess console(options);
  const auto pumpUntil = [&](const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!done() && SteadyClock::now() < deadline) {
      console.ReadFor(5);
      caller.Drain(5);
    }
    return done();
  };
  ASSERT_TRUE(pumpUntil([&] { return AtCommandPrompt(caller.Shown()); }));
  // DO TERMINAL-TYPE and WILL NAWS twice, DO ECHO and DO SUPPRESS-GO-AHEAD
  // (what the door offered), WONT LINEMODE (already off), then a key.
  const std::string iac = "\xff";
  // The key at the end is a marker: it follows the commands in the same stream, so once "2 of 28"
  // appears the door has been through all of them, and has not taken any of their bytes for keys.
  caller.Type(iac + "\xfd\x18" + iac + "\xfb\x1f" + iac + "\xfd\x01" + iac + "\xfd\x03" + iac + "\xfc\x22" + iac +
              "\xfd\x18" + iac + "\xfb\x1f" + "]");
  ASSERT_TRUE(pumpUntil([&] { return PlainText(caller.Shown()).find("2 of 28") != std::string::npos; }));
  caller.Type("\x1b");
  EXPECT_EQ(console.Wait(kTimeoutMs).exitCode, 0);
  caller.Drain(0);
  // The raw bytes are needed here, as Shown leaves out the telnet commands that are to be counted.
  const std::string& sent = caller.Received();
  // TERMINAL-TYPE was asked for twice and must be refused once: the state did not change, and
  // answering every repeat could set two sides answering each other without end.
  EXPECT_EQ(Count(sent, iac + "\xfc\x18"), 1u) << "WONT TERMINAL-TYPE";
  EXPECT_EQ(Count(sent, iac + "\xfe\x1f"), 1u) << "DONT NAWS";
  EXPECT_EQ(Count(sent, iac + "\xfb\x01"), 1u) << "WILL ECHO, offered once and not again";
  EXPECT_EQ(Count(sent, iac + "\xfb\x03"), 1u) << "WILL SUPPRESS-GO-AHEAD, offered once and not again";
  EXPECT_EQ(Count(sent, iac + "\xfc\x22") + Count(sent, iac + "\xfe\x22"), 0u) << "no answer to WONT LINEMODE";
}

// ---------------------------------------------------------------------------
// Serial speeds on a device: one the line-settings byte cannot carry leaves
// the speed as the BBS set it.

struct SpeedCase {
  const char* name;
  const char* portSpeed;
  speed_t expected;
};

class SerialSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SerialSpeedTest, SetsTheSpeedOnlyWhenTheByteCarriesIt) {
  TempBbs bbs;
  std::string doorSys = testing_support::kCallerDoorSys;
  // The lines around the number are part of the search, so that the port speed is replaced and not
  // another 38400 in the file.
  const std::string speedLine = "\r\n38400\r\nY\r\n";  // line 5, the port speed
  doorSys.replace(doorSys.find(speedLine), speedLine.size(), std::string("\r\n") + GetParam().portSpeed + "\r\nY\r\n");
  bbs.WriteDoorSys(doorSys);
  DoorSession session;
  // As the BBS left the line: 230400 baud, 7 data bits, even parity.
  termios modes{};
  ASSERT_EQ(tcgetattr(session.caller.EndFd(), &modes), 0);
  // 230400 is none of the speeds the cases name, so finding it afterwards shows that the door left
  // the speed alone. With "57600" in DOOR.SYS the line must still read B230400, with "9600" it
  // must read B9600.
  cfsetspeed(&modes, B230400);
  // The data bits are a field of several bits, so it is cleared before seven bits are put in.
  modes.c_cflag = (modes.c_cflag & ~CSIZE) | CS7 | PARENB;
  ASSERT_EQ(tcsetattr(session.caller.EndFd(), TCSANOW, &modes), 0);
  session.Start(bbs, {"DOOR_LOG="});
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  ASSERT_EQ(tcgetattr(session.caller.EndFd(), &modes), 0);
  EXPECT_EQ(cfgetospeed(&modes), GetParam().expected);
  // Eight data bits and no parity are required in every case, also where the speed is left alone:
  // keeping the speed must not make the door skip the other settings.
  EXPECT_EQ(modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(modes.c_cflag & PARENB);
  session.caller.Type("\x1b");
  EXPECT_EQ(session.Finish(kTimeoutMs).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SerialSpeedTest,
                         ::testing::Values(SpeedCase{"Carried9600", "9600", B9600},
                                           SpeedCase{"Carried38400", "38400", B38400},
                                           SpeedCase{"NotCarried57600", "57600", B230400},
                                           SpeedCase{"NotCarried115200", "115200", B230400}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
