// Every wait of the built program ends when it should: the local login at
// its name prompt, a sysop's terminal that takes no output, a caller who
// reads nothing, start-up over huge files, and the interrupt and quit
// signals. A signal or a hang-up ends the run in well under a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/door_session.h"
#include "support/file_bytes.h"
#include "support/process_probe.h"
#include "support/score_records.h"
#include "support/timeouts.h"

extern char** environ;

namespace {

using namespace testing_support::typed;

using namespace testing_support;
using testing_support::CallerKind;

using testing_support::kTimeoutMs;
// How soon a run ends once a signal or a hang-up has come.
constexpr long kPromptEndMs = 1000;
const std::string kLoginPrompt = "enter your name";

void ExpectTerminalRestored(const termios& modes) {
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
}

// Milliseconds from now until the run has ended (or the bound is reached).
long EndWithin(DoorSession& session, testing_support::ProcessEnd& end) {
  const auto from = SteadyClock::now();
  end = session.Finish(kTimeoutMs);
  return MillisecondsSince(from);
}

// ---------------------------------------------------------------------------
// The local login waiting at its name prompt.

enum class LoginEnd { terminate, hangUp, terminalLost };

// A case of a run ended one way or another, with the exit code it must give.
template <typename How>
struct EndCase {
  const char* name;
  How how;
  int exitCode;
};
using LoginCase = EndCase<LoginEnd>;

class LocalLoginWaitTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LocalLoginWaitTest, EndsAtOnceThroughTheExitPath) {
  const LoginCase& c = GetParam();
  TempBbs bbs;
  DoorSession session;
  // A terminal that goes away without a hang-up signal: the door runs in a
  // session of its own, so the terminal is not its controlling one.
  const std::vector<std::string> argv =
      c.how == LoginEnd::terminalLost
          ? std::vector<std::string>{"/bin/sh", "-c", "trap '' HUP; exec /usr/bin/setsid -w \"$0\" /L", SKORPAD_BINARY}
          : std::vector<std::string>{SKORPAD_BINARY, "/L"};
  session.Start(bbs, {}, argv);
  ASSERT_TRUE(session.Pump([&] { return session.LocalScreen()->RowText(5).find(kLoginPrompt) != std::string::npos; },
                           kTimeoutMs));
  switch (c.how) {
    case LoginEnd::terminate: session.console->Signal(SIGTERM); break;
    case LoginEnd::hangUp: session.console->Signal(SIGHUP); break;
    case LoginEnd::terminalLost: session.console->CloseTerminal(); break;
  }
  testing_support::ProcessEnd end;
  const long tookMs = EndWithin(session, end);
  ASSERT_TRUE(end.ended) << "still waiting for a name";
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, c.exitCode);
  EXPECT_LT(tookMs, kPromptEndMs);
  if (c.how != LoginEnd::terminalLost) ExpectTerminalRestored(session.console->Modes());
}

INSTANTIATE_TEST_SUITE_P(Ends, LocalLoginWaitTest,
                         ::testing::Values(LoginCase{"OnTermination", LoginEnd::terminate, 0},
                                           LoginCase{"OnHangUpSignal", LoginEnd::hangUp, 10},
                                           LoginCase{"WhenTheTerminalIsGone", LoginEnd::terminalLost, 10}),
                         testing_support::NamedByName());

// The headless login reads its line from standard input: one that never
// ends keeps only its field, and a signal still ends the wait.
class HeadlessLoginTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(HeadlessLoginTest, AnEndlessLineCostsNoMemoryAndASignalEndsIt) {
  const auto [signal, exitCode] = GetParam();
  TempBbs bbs;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/zero", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, bbs.Root().c_str());
  std::string program = SKORPAD_BINARY, local = "/L";
  char* argv[] = {program.data(), local.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, SKORPAD_BINARY, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  poll(nullptr, 0, 300);
  const long startKb = StatusKilobytes(pid, "VmRSS");
  poll(nullptr, 0, 1000);
  const long grownKb = StatusKilobytes(pid, "VmRSS") - startKb;
  kill(pid, signal);
  const auto signalled = SteadyClock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0 && MillisecondsSince(signalled) < kTimeoutMs) poll(nullptr, 0, 5);
  const long tookMs = MillisecondsSince(signalled);
  if (tookMs >= kTimeoutMs) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_LT(grownKb, 4096) << "kB the login grew by in a second of NULs";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), exitCode);
  EXPECT_LT(tookMs, kPromptEndMs);
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessLoginTest, ::testing::Values(std::pair{SIGTERM, 0}, std::pair{SIGHUP, 10}),
                         [](const auto& caseInfo) {
                           return caseInfo.param.first == SIGTERM ? "Termination" : "HangUp";
                         });

// ---------------------------------------------------------------------------
// The sysop's terminal takes no output (Scroll Lock, a frozen ssh session):
// its buffer is filled here, as a terminal that reads nothing leaves it.

void FillTerminal(const testing_support::PtyProcess& console) {
  char name[128];
  ASSERT_EQ(ptsname_r(console.MasterFd(), name, sizeof name), 0);
  const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Blocks first, then single bytes into the last of the room, until the
  // kernel, which moves bytes between the terminal's buffers after a while
  // (later still on a busy machine), has no room left to give.
  int roundsWithoutRoom = 0;
  while (roundsWithoutRoom < 5) {
    bool took = false;
    for (const std::size_t size : {std::size_t{4096}, std::size_t{1}}) {
      const std::string block(size, 'x');
      while (write(fd, block.data(), block.size()) > 0) took = true;
    }
    roundsWithoutRoom = took ? 0 : roundsWithoutRoom + 1;
    poll(nullptr, 0, 20);
  }
  close(fd);
}

// Only the caller's side is read: the console stays full.
bool PumpCaller(DoorSession& session, const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (SteadyClock::now() > deadline) return false;
    session.caller.Drain(10);
  }
  return true;
}

bool CallerSees(DoorSession& session, std::size_t from, const std::string& text) {
  return session.caller.Received().find(text, from) != std::string::npos && session.AtCommandPrompt();
}

TEST(SysopTerminalStallTest, TheCallerIsServedAndTheScreenIsDrawnWholeOnceItTakesOutput) {
  TempBbs bbs;
  DoorSession session;
  session.Start(bbs);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  for (const auto& step : {std::pair{"]", "2 of 28"}, {"]", "3 of 28"}, {"[", "2 of 28"}}) {
    // Topped up before each step: room the kernel freed late cannot take a
    // whole update.
    FillTerminal(*session.console);
    const std::size_t from = session.caller.Received().size();
    session.caller.Type(step.first);
    EXPECT_TRUE(PumpCaller(
        session, [&] { return CallerSees(session, from, step.second); }, 3000))
        << step.second;
  }
  // The terminal takes output again: the whole screen is drawn anew.
  ASSERT_TRUE(session.Pump(
      [&] {
        const auto local = session.LocalScreen();
        return local->RowText(4).find("2 of 28") != std::string::npos &&
               local->RowText(1).find("Stakka Editor") != std::string::npos;
      },
      kTimeoutMs))
      << session.LocalScreen()->RowText(1) << "\n"
      << session.LocalScreen()->RowText(4);
  const auto local = session.LocalScreen();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(local->RowText(row).find("xxx"), std::string::npos) << row;
  session.caller.Type("\x1b");
  testing_support::ProcessEnd end;
  EndWithin(session, end);
  EXPECT_EQ(end.exitCode, 0);
}

using StalledEndCase = EndCase<int>;  // how: the signal

class SysopTerminalStallEndTest : public ::testing::TestWithParam<StalledEndCase> {};

TEST_P(SysopTerminalStallEndTest, ASignalEndsTheRunAtOnce) {
  const StalledEndCase& c = GetParam();
  TempBbs bbs;
  const std::string before = bbs.ScoreBytes();
  DoorSession session;
  session.Start(bbs);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  FillTerminal(*session.console);
  const std::size_t from = session.caller.Received().size();
  session.caller.Type("]");
  ASSERT_TRUE(PumpCaller(
      session, [&] { return CallerSees(session, from, "2 of 28"); }, 3000));
  session.console->Signal(c.how);
  const auto signalled = SteadyClock::now();
  PumpCaller(
      session, [&] { return session.Ended(); }, kTimeoutMs);
  const long tookMs = MillisecondsSince(signalled);
  testing_support::ProcessEnd end = session.Finish(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, c.exitCode);
  EXPECT_LT(tookMs, kPromptEndMs);
  EXPECT_TRUE(session.caller.Closed());
  ExpectTerminalRestored(session.console->Modes());
  EXPECT_EQ(bbs.ScoreBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, SysopTerminalStallEndTest,
                         ::testing::Values(StalledEndCase{"Termination", SIGTERM, 0},
                                           StalledEndCase{"HangUp", SIGHUP, 10}),
                         testing_support::NamedByName());

// ---------------------------------------------------------------------------
// A caller who sends but never reads: the door's output queue reaches its
// limit and the door waits for room, still at the sysop's command.

enum class StallEnd { kick, hangUpKey, terminate };

struct CallerStallCase {
  const char* name;
  CallerKind line;
  StallEnd how;
  int exitCode;
  long boundMs;  // a kick and a hang-up give the line its time to drain or drop
};

class CallerStallTest : public ::testing::TestWithParam<CallerStallCase> {};

// Types record steps without reading anything back until the door's memory
// shows its output queue full (or the time is up); whether it got there.
bool StallTheLine(DoorSession& session, long queuedKb) {
  const int fd = dup(session.caller.EndFd());
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string steps;
  for (int i = 0; i < 2048; ++i) steps += "][";
  const long startKb = StatusKilobytes(session.console->Pid(), "VmRSS");
  const auto started = SteadyClock::now();
  bool full = false;
  while (!full && MillisecondsSince(started) < 30000) {
    const ssize_t n = write(fd, steps.data(), steps.size());
    (void)n;
    session.console->ReadFor(5);
    full = StatusKilobytes(session.console->Pid(), "VmRSS") - startKb >= queuedKb;
  }
  close(fd);
  return full;
}

TEST_P(CallerStallTest, TheSysopsKeysAndSignalsStillEndTheRun) {
  const CallerStallCase& c = GetParam();
  TempBbs bbs;
  DoorSession session(c.line);
  session.Start(bbs);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  ASSERT_TRUE(StallTheLine(session, 4096)) << "the output queue never filled";
  session.console->ReadFor(300);
  ASSERT_FALSE(session.Ended());
  const auto from = SteadyClock::now();
  switch (c.how) {
    case StallEnd::kick: session.console->Write(kAltK); break;
    case StallEnd::hangUpKey: session.console->Write(kAltH); break;
    case StallEnd::terminate: session.console->Signal(SIGTERM); break;
  }
  while (!session.Ended() && MillisecondsSince(from) < kTimeoutMs) session.console->ReadFor(5);
  const long tookMs = MillisecondsSince(from);
  const testing_support::ProcessEnd end = session.console->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, c.exitCode);
  EXPECT_LT(tookMs, c.boundMs);
  ExpectTerminalRestored(session.console->Modes());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CallerStallTest,
    ::testing::Values(
        CallerStallCase{"KickOnAPseudoTerminal", CallerKind::pseudoTerminal, StallEnd::kick, 69, 5000},
        CallerStallCase{"HangUpKeyOnAPseudoTerminal", CallerKind::pseudoTerminal, StallEnd::hangUpKey, 0, 5000},
        CallerStallCase{"TerminationOnAPseudoTerminal", CallerKind::pseudoTerminal, StallEnd::terminate, 0,
                        kPromptEndMs},
        CallerStallCase{"KickOnASocket", CallerKind::telnet, StallEnd::kick, 69, 5000},
        CallerStallCase{"TerminationOnASocket", CallerKind::telnet, StallEnd::terminate, 0, kPromptEndMs}),
    testing_support::NamedByName());

// ---------------------------------------------------------------------------
// Start-up over a huge sparse STAKKA.DAT: a signal or the caller's hang-up
// still ends the run at once.

using HugeFileCase = EndCase<bool>;  // how: true when the caller hangs up

class HugeScoreFileTest : public ::testing::TestWithParam<HugeFileCase> {};

TEST_P(HugeScoreFileTest, StartUpIsEndedAtOnce) {
  const HugeFileCase& c = GetParam();
  TempBbs bbs;
  // Four gibibytes of whole records, all but the first 28 a hole.
  ASSERT_EQ(truncate(ScoresPath(bbs).c_str(), ((off_t{4} << 30) / kScoreRecordSize) * kScoreRecordSize), 0);
  DoorSession session;
  session.Start(bbs);
  session.Pump([&] { return !session.caller.Received().empty(); }, kTimeoutMs);
  session.Pump([] { return false; }, 300);
  const auto from = SteadyClock::now();
  if (c.how) {
    session.caller.HangUp();
  } else {
    session.console->Signal(SIGTERM);
  }
  while (!session.Ended() && MillisecondsSince(from) < kTimeoutMs) session.console->ReadFor(5);
  const long tookMs = MillisecondsSince(from);
  const testing_support::ProcessEnd end = session.console->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, c.exitCode);
  EXPECT_LT(tookMs, kPromptEndMs);
  ExpectTerminalRestored(session.console->Modes());
}

INSTANTIATE_TEST_SUITE_P(Ends, HugeScoreFileTest,
                         ::testing::Values(HugeFileCase{"OnTermination", false, 0},
                                           HugeFileCase{"WhenTheCallerHangsUp", true, 10}),
                         testing_support::NamedByName());

// ---------------------------------------------------------------------------
// Interrupt and quit: the terminal is put back and the last screen printed,
// then the signal takes its default course.

class InterruptSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptSignalTest, RestoresTheTerminalAndPrintsTheLastScreen) {
  const int signal = GetParam();
  TempBbs bbs;
  DoorSession session;
  session.Start(bbs, {}, {"/usr/bin/prlimit", "--core=0", "--", SKORPAD_BINARY});
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  ASSERT_TRUE(
      session.Pump([&] { return session.LocalScreen()->RowText(4).find("1 of 28") != std::string::npos; }, kTimeoutMs));
  session.console->Signal(signal);
  testing_support::ProcessEnd end;
  const long tookMs = EndWithin(session, end);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, signal);
  EXPECT_LT(tookMs, kPromptEndMs);
  ExpectTerminalRestored(session.console->Modes());
  EXPECT_NE(session.FinalScreenText().find("1 of 28"), std::string::npos) << session.FinalScreenText();
  const std::string log = ReadBytes(bbs.Root() / "SKORPAD.LOG");
  const std::string endLine = std::string("end: ") + (signal == SIGINT ? "interrupt" : "quit") + " signal, exit code " +
                              std::to_string(128 + signal);
  EXPECT_NE(log.find(endLine), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptSignalTest, ::testing::Values(SIGINT, SIGQUIT),
                         [](const auto& caseInfo) { return caseInfo.param == SIGINT ? "Interrupt" : "Quit"; });

}  // namespace
