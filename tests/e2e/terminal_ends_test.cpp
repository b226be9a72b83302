// Ends that run no code of the door's own: a fatal signal, an exception that
// nobody catches, and the signals whose default action would end the
// program on the spot. Every one leaves the caller's terminal and the
// sysop's as they were found, and the log with its end line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/process_probe.h"
#include "support/timeouts.h"

namespace {

using namespace testing_support;
using testing_support::ExpectModes;
using testing_support::NewTerminalModes;
using testing_support::PtyOptions;
using testing_support::PtyProcess;

using testing_support::kTimeoutMs;

// One run: the caller on a pseudo-terminal of its own, left in a new
// terminal's modes and handed to the door as fd:5; the sysop's console on
// another; the door log in the BBS's directory.
class TwoTerminalRun {
 public:
  explicit TwoTerminalRun(const TempBbs& bbs, std::vector<std::string> argv = {SKORPAD_BINARY}) {
    int slave = -1;
    if (openpty(&caller_, &slave, nullptr, nullptr, nullptr) != 0) return;
    fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);
    PtyOptions options;
    options.argv = std::move(argv);
    options.workingDirectory = bbs.Root().string();
    options.environment = {"DOOR_COM1=fd:5", "DOOR_LOG=" + LogPath(bbs).string()};
    options.inheritedFds = {{5, slave}};
    console = std::make_unique<PtyProcess>(options);
    close(slave);
  }
  ~TwoTerminalRun() {
    if (caller_ >= 0) close(caller_);
  }
  TwoTerminalRun(const TwoTerminalRun&) = delete;
  TwoTerminalRun& operator=(const TwoTerminalRun&) = delete;

  static std::filesystem::path LogPath(const TempBbs& bbs) { return bbs.Root() / "door.log"; }

  // Reads both terminals until the condition holds or the time is up.
  bool Pump(const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!done() && SteadyClock::now() < deadline) {
      console->ReadFor(5);
      char buffer[4096];
      for (ssize_t n; (n = read(caller_, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return done();
  }
  bool PumpToPrompt() {
    return Pump([&] { return received.ends_with("\x1b[2;22H") && received.find(" of ") != std::string::npos; });
  }
  void CallerTypes(const std::string& keys) {
    const ssize_t written = write(caller_, keys.data(), keys.size());
    EXPECT_EQ(written, static_cast<ssize_t>(keys.size()));
  }
  // Types the keys again and again without reading what the door sends,
  // until the door ends or the time is up.
  void CallerFloods(const std::string& keys) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!console->Ended() && SteadyClock::now() < deadline) {
      const ssize_t written = write(caller_, keys.data(), keys.size());
      if (written <= 0) console->ReadFor(1);
    }
  }
  termios CallerModes() const {
    termios modes{};
    tcgetattr(caller_, &modes);
    return modes;
  }

  std::unique_ptr<PtyProcess> console;
  std::string received;

 private:
  int caller_ = -1;
};

using testing_support::ExpectEndedBySignal;

bool LogHasLine(const TempBbs& bbs, const std::string& text) {
  return ReadBytes(TwoTerminalRun::LogPath(bbs)).find(text) != std::string::npos;
}

// ---------------------------------------------------------------------------
// A signal at the command prompt.

struct SignalEndCase {
  const char* name;
  int signal;
  bool fatal;  // the signal takes its default course; otherwise exit code 0
  const char* endLine;
};

class SignalEndTest : public ::testing::TestWithParam<SignalEndCase> {};

TEST_P(SignalEndTest, LeavesBothTerminalsAsFoundAndLogsTheEnd) {
  const SignalEndCase& c = GetParam();
  const termios before = NewTerminalModes();
  TempBbs bbs;
  TwoTerminalRun run(bbs);
  ASSERT_TRUE(run.PumpToPrompt()) << run.received;
  ASSERT_FALSE(run.CallerModes().c_lflag & ICANON) << "the caller's terminal is raw while the door runs";
  ASSERT_FALSE(run.console->Modes().c_lflag & ICANON) << "the sysop's terminal is raw while the door runs";

  run.console->Signal(c.signal);
  const auto end = run.console->Wait(kTimeoutMs);
  if (c.fatal) {
    ExpectEndedBySignal(end, c.signal);
  } else {
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitCode, 0);
  }
  ExpectModes(run.CallerModes(), before, "the caller's terminal");
  ExpectModes(run.console->Modes(), before, "the sysop's terminal");
  EXPECT_TRUE(LogHasLine(bbs, c.endLine)) << ReadBytes(TwoTerminalRun::LogPath(bbs));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalEndTest,
    ::testing::Values(SignalEndCase{"Segv", SIGSEGV, true, "end: fatal signal SIGSEGV, exit code 139"},
                      SignalEndCase{"Abort", SIGABRT, true, "end: fatal signal SIGABRT, exit code 134"},
                      SignalEndCase{"User1", SIGUSR1, false, "end: terminated (SIGUSR1), exit code 0"},
                      SignalEndCase{"Alarm", SIGALRM, false, "end: terminated (SIGALRM), exit code 0"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// An exception that nobody catches: memory runs out while the caller keeps
// typing and reads nothing, so the output queued for the caller grows.

TEST(UncaughtExceptionTest, LeavesBothTerminalsAsFoundAndLogsTheEnd) {
#ifdef SKORPAD_SANITIZE
  GTEST_SKIP() << "the sanitizers' allocator ends the run itself when memory runs out";
#endif
  const termios before = NewTerminalModes();
  TempBbs bbs;
  TwoTerminalRun run(bbs);
  ASSERT_TRUE(run.PumpToPrompt()) << run.received;
  // Little more address space than the door uses at the prompt.
  const long usedKb = StatusKilobytes(run.console->Pid(), "VmSize");
  ASSERT_GT(usedKb, 0);
  const rlimit limit{static_cast<rlim_t>(usedKb + 1024) * 1024, static_cast<rlim_t>(usedKb + 1024) * 1024};
  ASSERT_EQ(prlimit(run.console->Pid(), RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);

  run.CallerFloods("][");
  const auto end = run.console->Wait(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, SIGABRT);
  ExpectModes(run.CallerModes(), before, "the caller's terminal");
  ExpectModes(run.console->Modes(), before, "the sysop's terminal");
  EXPECT_TRUE(LogHasLine(bbs, "end: uncaught exception: std::bad_alloc, exit code 134"))
      << ReadBytes(TwoTerminalRun::LogPath(bbs));
}

}  // namespace
