// Faults around the built program: the caller hanging up, hang-up and
// termination signals, a score file locked by another program, a full file
// system, a caller flooding the line, and the sysop's terminal resized and
// closed. Each run has the console on one pseudo-terminal and the caller on
// another (COM1).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/door_session.h"
#include "support/file_bytes.h"
#include "support/log_lines.h"
#include "support/plain_text.h"
#include "support/process_probe.h"
#include "support/score_records.h"
#include "support/small_tmpfs.h"
#include "support/timeouts.h"
#include "support/traced_calls.h"

namespace {

using namespace testing_support::typed;

using namespace testing_support;

using testing_support::kTimeoutMs;
// A flood of 10 MiB takes a few seconds; under the sanitizers several times that.
constexpr int kFloodMs = 60000;
// Memory the door may use while a caller floods it: its peak, and how much it
// may grow during the flood. The sanitizers keep freed memory in quarantine
// and map shadow memory as it is touched, so their builds get more room.
#ifdef SKORPAD_SANITIZE
constexpr long kFloodPeakKb = 160 * 1024;
constexpr long kFloodGrowthKb = 64 * 1024;
#else
constexpr long kFloodPeakKb = 64 * 1024;
constexpr long kFloodGrowthKb = 8 * 1024;
#endif
const std::string kChatOpened = "[chat mode initiated]";
// What the caller receives of it without colour changes between letters.
const std::string kChatOpenedRaw = "nitiated";

// Processor time the process has used, user and system, in seconds.
double CpuSeconds(pid_t pid) {
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t afterName = stat.rfind(')');
  if (afterName == std::string::npos) return -1;
  std::istringstream fields(stat.substr(afterName + 2));
  std::string field;
  // Fields from the third on: utime and stime are the 14th and 15th.
  for (int n = 3; n < 14; ++n) fields >> field;
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The caller types a command and the door answers with the panel redrawn.
bool CallerCommand(DoorSession& session, const std::string& keys, const std::string& expected) {
  return session.CallerCommand(keys, expected, kTimeoutMs);
}

// The file is as it was but for the lines of record n: whole records only,
// every other byte unchanged.
void ExpectScoresWith(const TempBbs& bbs, const std::string& before, int n, unsigned lines) {
  EXPECT_EQ(bbs.ScoreBytes(),
            WithRecordEdited(before, n, [&](ScoreFields& f) { f.lines = static_cast<std::uint16_t>(lines); }));
}

void ExpectTerminalRestored(const termios& modes) {
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_oflag & OPOST);
}

// ---------------------------------------------------------------------------
// The caller hangs up.

class CallerHangsUpTest : public ::testing::TestWithParam<bool> {};

TEST_P(CallerHangsUpTest, CarrierLostEndsTheRunWithTheAcceptedEditsInTheFile) {
  const bool editAccepted = GetParam();
  TempBbs bbs;
  bbs.WriteScores(NumberedScoreFile(40));
  const std::string before = bbs.ScoreBytes();
  DoorSession session;
  session.Start(bbs);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  ASSERT_TRUE(CallerCommand(session, "]]", "3 of 40"));
  // Lines of record 3: 4321, accepted with Enter or still being typed.
  const std::size_t received = session.caller.Received().size();
  session.caller.Type("b" + kClearField + "4321" + (editAccepted ? "\r" : ""));
  ASSERT_TRUE(session.Pump(
      [&] {
        const std::string fresh = session.caller.Received().substr(received);
        return fresh.find("4321") != std::string::npos && (!editAccepted || session.AtCommandPrompt());
      },
      kTimeoutMs));

  session.caller.HangUp();
  const auto end = session.Finish(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 10);
  EXPECT_NE(session.FinalScreenText().find(kCarrierLine), std::string::npos) << session.FinalScreenText();
  if (editAccepted) {
    ExpectScoresWith(bbs, before, 3, 4321);
  } else {
    EXPECT_EQ(bbs.ScoreBytes(), before);
  }
  ExpectTerminalRestored(session.console->Modes());
}

INSTANTIATE_TEST_SUITE_P(When, CallerHangsUpTest, ::testing::Values(false, true), [](const auto& caseInfo) {
  return caseInfo.param ? "AfterAnAcceptedEdit" : "InsideAFieldEdit";
});

// ---------------------------------------------------------------------------
// Hang-up and termination signals.

struct SignalCase {
  const char* name;
  int signal;
  bool inChat;
  int exitCode;
};

class SignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalTest, EndsOnceClosingTheLineAndRestoringTheTerminal) {
  const SignalCase& c = GetParam();
  TempBbs bbs;
  const std::string before = bbs.ScoreBytes();
  DoorSession session;
  session.Start(bbs);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  ASSERT_TRUE(CallerCommand(session, "]b" + kClearField + "777\r", "777"));
  if (c.inChat) {
    session.console->Write(kAltC);
    ASSERT_TRUE(session.Pump(
        [&] { return PlainText(session.caller.Received()).find(kChatOpened) != std::string::npos; }, kTimeoutMs));
  }
  ASSERT_FALSE(session.console->Modes().c_lflag & ICANON) << "the console is raw while the door runs";

  const std::size_t received = session.caller.Received().size();
  session.console->Signal(c.signal);
  const auto signalled = SteadyClock::now();
  const auto end = session.Finish(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_LT(MillisecondsSince(signalled), 1000);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, c.exitCode);
  EXPECT_TRUE(session.caller.Closed()) << "the caller's side reads the line as closed";
  EXPECT_EQ(session.caller.Received().substr(received), "") << "nothing is sent after the signal";
  ExpectTerminalRestored(session.console->Modes());
  ExpectScoresWith(bbs, before, 2, 777);
  const bool carrierLine = session.FinalScreenText().find(kCarrierLine) != std::string::npos;
  EXPECT_EQ(carrierLine, c.signal == SIGHUP) << session.FinalScreenText();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SignalCase{"HangUpAtTheCommandPrompt", SIGHUP, false, 10},
                                           SignalCase{"HangUpInsideTheChat", SIGHUP, true, 10},
                                           SignalCase{"TerminationAtTheCommandPrompt", SIGTERM, false, 0},
                                           SignalCase{"TerminationInsideTheChat", SIGTERM, true, 0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// The score file locked by another program.

// Another program holding an exclusive lock on a file: a child that takes
// flock LOCK_EX, holds it for the time given (or until it is ended) and exits.
class FileLocker {
 public:
  FileLocker(const std::filesystem::path& path, int holdMs) {
    int ready[2];
    if (pipe(ready) != 0) return;
    const std::string name = path.string();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int fd = open(name.c_str(), O_RDWR);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      const char locked = 'L';
      if (write(ready[1], &locked, 1) != 1) _exit(1);
      poll(nullptr, 0, holdMs);
      _exit(0);
    }
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char locked = 0;
    held_ = poll(&p, 1, kTimeoutMs) == 1 && read(ready[0], &locked, 1) == 1;
    close(ready[0]);
  }
  ~FileLocker() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  FileLocker(const FileLocker&) = delete;
  FileLocker& operator=(const FileLocker&) = delete;

  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

struct LockedRun {
  bool lockHeld = false;
  bool reachedPrompt = false;
  testing_support::ProcessEnd end;
  long tookMs = 0;
  std::string finalScreen;
  std::string callerText;
  bool scoresUnchanged = false;
};

// Starts the door while another program holds the score file; once the
// editor is up the caller leaves it with ESC.
LockedRun RunWithScoreFileLocked(int holdMs) {
  LockedRun run;
  TempBbs bbs;
  const std::string before = bbs.ScoreBytes();
  FileLocker locker(ScoresPath(bbs), holdMs);
  run.lockHeld = locker.Held();
  const auto started = SteadyClock::now();
  DoorSession session;
  session.Start(bbs);
  session.Pump([&] { return session.AtCommandPrompt() || session.Ended(); }, 30000);
  run.reachedPrompt = session.AtCommandPrompt();
  if (run.reachedPrompt) session.caller.Type("\x1b");
  run.end = session.Finish(30000);
  run.tookMs = MillisecondsSince(started);
  run.finalScreen = session.FinalScreenText();
  run.callerText = PlainText(session.caller.Received());
  run.scoresUnchanged = bbs.ScoreBytes() == before;
  return run;
}

TEST(ScoreFileLockTest, ABriefLockIsWaitedOutALastingOneEndsTheRun) {
  LockedRun brief, lasting;
  std::thread briefRun([&] { brief = RunWithScoreFileLocked(2000); });
  std::thread lastingRun([&] { lasting = RunWithScoreFileLocked(60000); });
  briefRun.join();
  lastingRun.join();

  ASSERT_TRUE(brief.lockHeld && lasting.lockHeld);
  EXPECT_TRUE(brief.reachedPrompt) << brief.finalScreen;
  EXPECT_GE(brief.tookMs, 1500) << "the open waited for the lock";
  EXPECT_TRUE(brief.end.ended);
  EXPECT_EQ(brief.end.exitCode, 0);
  EXPECT_TRUE(brief.scoresUnchanged);

  EXPECT_FALSE(lasting.reachedPrompt);
  EXPECT_TRUE(lasting.end.ended);
  EXPECT_EQ(lasting.end.signal, 0);
  EXPECT_EQ(lasting.end.exitCode, 3);
  EXPECT_GE(lasting.tookMs, 4500) << "five thousand attempts a millisecond apart";
  EXPECT_LT(lasting.tookMs, 30000);
  EXPECT_NE(lasting.finalScreen.find("Fatal I/O error opening STAKKA.DAT!"), std::string::npos) << lasting.finalScreen;
  EXPECT_NE(lasting.callerText.find("Fatal I/O error opening STAKKA.DAT!"), std::string::npos) << lasting.callerText;
  EXPECT_TRUE(lasting.scoresUnchanged);
}

// A hang-up or termination signal while the door waits out another
// program's lock ends the run as at every other wait, not as a file that
// stayed locked.

enum class LockWait {
  configAtStart,    // SKORPAD.CFG held (flock) while the door reads its configuration
  dropFileAtStart,  // the drop file held (an fcntl write lock over it) while the door reads it
  openAtStart,      // STAKKA.DAT held (flock) while the editor opens it
  recordStored,     // the record held (an fcntl write lock) while an edit is stored
};

struct LockSignalCase {
  const char* name;
  LockWait wait;
  int signal;
  int exitCode;
  const char* endLine;
};

class LockWaitSignalTest : public ::testing::TestWithParam<LockSignalCase> {};

// An fcntl write lock over the whole file, held by this process.
int WriteLockWholeFile(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? fd : -1;
}

// Tells when some program has opened the file since the watch began.
class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Watching() const { return fd_ >= 0; }
  bool Opened() {
    alignas(inotify_event) char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

std::filesystem::path LockedFile(const TempBbs& bbs, LockWait wait) {
  if (wait == LockWait::configAtStart) return bbs.Root() / "SKORPAD.CFG";
  if (wait == LockWait::dropFileAtStart) return bbs.Root() / "NODE1" / "DOOR.SYS";
  return ScoresPath(bbs);
}

TEST_P(LockWaitSignalTest, EndsTheRunAsAtEveryWait) {
  const LockSignalCase& c = GetParam();
  TempBbs bbs;
  const std::filesystem::path locked = LockedFile(bbs, c.wait);
  std::unique_ptr<FileLocker> wholeFile;
  int written = -1;
  if (c.wait == LockWait::configAtStart || c.wait == LockWait::openAtStart) {
    wholeFile = std::make_unique<FileLocker>(locked, 60000);
    ASSERT_TRUE(wholeFile->Held());
  }
  if (c.wait == LockWait::dropFileAtStart) {
    written = WriteLockWholeFile(locked);
    ASSERT_GE(written, 0);
  }
  OpenWatch watch(locked);
  ASSERT_TRUE(watch.Watching());
  DoorSession session;
  session.Start(bbs);
  if (c.wait == LockWait::configAtStart || c.wait == LockWait::dropFileAtStart) {
    // Before the line is open: the door has come to the file's open.
    ASSERT_TRUE(session.Pump([&] { return watch.Opened(); }, kTimeoutMs));
  } else if (c.wait == LockWait::openAtStart) {
    // The status bar is drawn at the first wait after start-up: the open's.
    ASSERT_TRUE(session.Pump([&] { return session.LocalScreen()->RowText(25).find("Night Owl") != std::string::npos; },
                             kTimeoutMs));
  } else {
    ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
    written = WriteLockWholeFile(locked);
    ASSERT_GE(written, 0);
    session.caller.Type("b" + kClearField + "4321\r");
    session.Pump([] { return false; }, 300);  // the store meets the lock
  }
  session.console->Signal(c.signal);
  const auto end = session.Finish(kTimeoutMs);
  if (written >= 0) close(written);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, c.exitCode) << session.FinalScreenText();
  const std::string log = ReadBytes(bbs.Root() / "SKORPAD.LOG");
  EXPECT_NE(log.find(c.endLine), std::string::npos) << log;
  ExpectTerminalRestored(session.console->Modes());
}

INSTANTIATE_TEST_SUITE_P(Waits, LockWaitSignalTest,
                         ::testing::Values(LockSignalCase{"TerminationAtTheConfiguration", LockWait::configAtStart,
                                                          SIGTERM, 0, "end: terminated (SIGTERM), exit code 0"},
                                           LockSignalCase{"HangUpAtTheConfiguration", LockWait::configAtStart, SIGHUP,
                                                          10, "end: hang-up signal (SIGHUP), exit code 10"},
                                           LockSignalCase{"TerminationAtTheDropFile", LockWait::dropFileAtStart,
                                                          SIGTERM, 0, "end: terminated (SIGTERM), exit code 0"},
                                           LockSignalCase{"HangUpAtTheDropFile", LockWait::dropFileAtStart, SIGHUP, 10,
                                                          "end: hang-up signal (SIGHUP), exit code 10"},
                                           LockSignalCase{"TerminationAtTheOpen", LockWait::openAtStart, SIGTERM, 0,
                                                          "end: terminated (SIGTERM), exit code 0"},
                                           LockSignalCase{"HangUpAtTheOpen", LockWait::openAtStart, SIGHUP, 10,
                                                          "end: hang-up signal (SIGHUP), exit code 10"},
                                           LockSignalCase{"TerminationAtTheStore", LockWait::recordStored, SIGTERM, 0,
                                                          "end: terminated (SIGTERM), exit code 0"},
                                           LockSignalCase{"HangUpAtTheStore", LockWait::recordStored, SIGHUP, 10,
                                                          "end: hang-up signal (SIGHUP), exit code 10"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// A write that the file system cannot take.

// The caller edits the lines of record 1; the write of the accepted edit
// fails: the I/O error stop with its code and line, the file as it was.
void ExpectWriteFailure(const TempBbs& bbs, const std::vector<std::string>& argv, const std::vector<int>& codes) {
  const std::string before = bbs.ScoreBytes();
  DoorSession session;
  session.Start(bbs, {}, argv);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs)) << session.FinalScreenText();
  session.caller.Type("b" + kClearField + "123\r");
  const auto end = session.Finish(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_NE(std::find(codes.begin(), codes.end(), end.exitCode), codes.end()) << end.exitCode;
  char line[40];
  std::snprintf(line, sizeof line, "Runtime error %03d at ", end.exitCode);
  EXPECT_NE(session.console->Output().find(line), std::string::npos) << session.FinalScreenText();
  EXPECT_EQ(bbs.ScoreBytes(), before);
  ExpectTerminalRestored(session.console->Modes());
}

TEST(FullFileSystemTest, WriteBackOnAFullFileSystemStopsWithTheWriteError) {
  TempBbs bbs;
  const std::string scores = NumberedScoreFile(200);
  std::filesystem::remove(ScoresPath(bbs));
  SmallTmpfs tmpfs(ScoresPath(bbs).parent_path());
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (" << tmpfs.Error() << "): needs root";
  // Overwriting a record in place needs no new block, so record 1 lies in a
  // hole: its page is only allocated by the write-back, which finds no room.
  WriteBytes(ScoresPath(bbs), scores);
  const int fd = open(ScoresPath(bbs).c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const bool punched = fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
  close(fd);
  if (!punched) GTEST_SKIP() << "tmpfs cannot punch a hole here";
  tmpfs.Fill();
  ExpectWriteFailure(bbs, {SKORPAD_BINARY}, {101, ENOSPC});
}

// The door log on a full 16 KiB file system: every line the door writes is
// cut short there, by a run that ends normally or by a fatal signal's end
// line; once the filler is gone, the next run's lines follow whole, none of
// them glued to a fragment.
struct FullLogCase {
  const char* name;
  int signal;  // what ends the run on the full file system; 0: ESC
};

class FullLogTest : public ::testing::TestWithParam<FullLogCase> {};

// Earlier runs' lines that leave the log's only page a few bytes short of full.
std::string EarlierLogLines(std::size_t size) {
  const std::string line = "2026-12-24 21:00:00 node 2: report: an earlier run\n";
  std::string lines;
  while (lines.size() + 2 * line.size() < size) lines += line;
  const std::string last = "2026-12-24 21:00:01 node 2: end: the editor was left with ESC, exit code 0";
  return lines + last + std::string(size - lines.size() - last.size() - 1, '.') + "\n";
}

// One run with the log at the path, up to the prompt, ended by ESC or the signal.
testing_support::ProcessEnd RunToPromptAndEnd(const TempBbs& bbs, const std::filesystem::path& log, int signal) {
  DoorSession session;
  session.Start(bbs, {"DOOR_LOG=" + log.string()});
  EXPECT_TRUE(session.PumpToPrompt(kTimeoutMs)) << session.FinalScreenText();
  if (signal == 0) session.caller.Type("\x1b");
  if (signal != 0) session.console->Signal(signal);
  return session.Finish(kTimeoutMs);
}

TEST_P(FullLogTest, EveryLineOfTheLogStandsWholeOnceThereIsRoomAgain) {
  TempBbs bbs;
  const std::filesystem::path logDirectory = bbs.Root() / "LOG";
  std::filesystem::create_directories(logDirectory);
  SmallTmpfs tmpfs(logDirectory, "16k");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (" << tmpfs.Error() << "): needs root";
  const std::filesystem::path log = logDirectory / "SKORPAD.LOG";
  const std::string earlier = EarlierLogLines(4096 - 16);
  WriteBytes(log, earlier);
  tmpfs.Fill();

  ASSERT_TRUE(RunToPromptAndEnd(bbs, log, GetParam().signal).ended);
  EXPECT_EQ(ReadBytes(log), earlier) << "no part of a line the full file system cut short is left";
  std::filesystem::remove(logDirectory / "filler");
  const auto end = RunToPromptAndEnd(bbs, log, 0);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);

  const std::string written = ReadBytes(log);
  ASSERT_TRUE(written.starts_with(earlier));
  EXPECT_TRUE(written.ends_with("node 1: end: the editor was left with ESC, exit code 0\n")) << written;
  EXPECT_NE(written.find("node 1: start: ", earlier.size()), std::string::npos) << written;
  std::istringstream lines(written);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(testing_support::LogLineText(line).has_value()) << line;
    EXPECT_EQ(line.find(" node ", 20), std::string::npos) << "two lines glued: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, FullLogTest,
                         ::testing::Values(FullLogCase{"LeftWithEsc", 0}, FullLogCase{"FatalSignal", SIGABRT}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Where no file system can be mounted: a file-size limit refuses the growth
// of a 5-record file that the reset command writes to 28 records, at a
// record's end or inside the sixth record. No signal ends the door, the
// file keeps its five whole records, blanked, with no part of a sixth, and
// the log tells which records the reset blanked.
class FileSizeLimitTest : public ::testing::TestWithParam<int> {};

TEST_P(FileSizeLimitTest, GrowthPastTheLimitStopsWithTheOsErrorAtTheLastWholeRecord) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is missing";
  TempBbs bbs;
  bbs.WriteScores(NumberedScoreFile(5));
  const std::string limit = "--fsize=" + std::to_string(ScoreFileSize(5) + GetParam());
  DoorSession session;
  session.Start(bbs, {}, {"/usr/bin/prlimit", limit, "--", SKORPAD_BINARY});
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs)) << session.FinalScreenText();
  ASSERT_TRUE(
      session.Pump([&] { return session.LocalScreen()->RowText(4).find("1 of 5") != std::string::npos; }, kTimeoutMs))
      << "the sysop's screen is drawn under the limit too: " << session.LocalScreen()->RowText(4);
  session.caller.Type("=y");
  const auto end = session.Finish(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, EFBIG);
  EXPECT_NE(session.console->Output().find("Runtime error 027 at "), std::string::npos) << session.FinalScreenText();
  ExpectTerminalRestored(session.console->Modes());
  const std::string scores = bbs.ScoreBytes();
  ASSERT_EQ(scores.size(), ScoreFileSize(5));
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const std::string record = RecordOf(scores, n);
    EXPECT_EQ(record.substr(0, 4), "\x03---");
    EXPECT_EQ(record.substr(testing_support::kLevelAt), std::string(7, '\0'));
  }
  const std::string log = ReadBytes(bbs.Root() / "SKORPAD.LOG");
  EXPECT_NE(log.find("reset of records 1 to 28 cut short: records 1 to 5 blanked"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimitTest, ::testing::Values(0, 10),
                         [](const auto& caseInfo) { return caseInfo.param == 0 ? "AtARecordEnd" : "InsideARecord"; });

enum class Console : std::uint8_t { terminal, headless };

// The door run under strace, tracing the calls given, while the caller's
// actions run; the trace. Headless, the door has standard input and output
// on /dev/null, so that no drawing of the sysop's screen is traced.
std::string TracedRun(TempBbs& bbs, const char* calls, const std::function<void(DoorSession&)>& actions,
                      testing_support::CallerKind kind = testing_support::CallerKind::pseudoTerminal,
                      Console console = Console::terminal) {
  EXPECT_EQ(access("/usr/bin/strace", X_OK), 0) << "the test needs strace (apt-get install strace)";
  const std::string trace = (bbs.Root() / "calls.trace").string();
  DoorSession session(kind);
#ifdef SKORPAD_SANITIZE
  // LeakSanitizer does not run under a tracer.
  const std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
#else
  const std::vector<std::string> environment;
#endif
  std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-e", calls, "-o", trace, SKORPAD_BINARY};
  if (console == Console::headless)
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null >/dev/null"});
  session.Start(bbs, environment, argv);
  EXPECT_TRUE(session.PumpToPrompt(kTimeoutMs)) << session.FinalScreenText();
  actions(session);
  session.caller.Type("\x1b");
  EXPECT_EQ(session.Finish(kTimeoutMs).exitCode, 0);
  return ReadBytes(trace);
}

// The reset blanks its 28 records with one write, so that no kill can land
// between them: the door's writes to the score file are traced.
TEST(ResetTest, BlanksAllItsRecordsInOneWrite) {
  TempBbs bbs;
  bbs.WriteScores(NumberedScoreFile(40));
  const std::string writes = TracedRun(
      bbs, "trace=pwrite64", [](DoorSession& session) { ASSERT_TRUE(CallerCommand(session, "=y", "1 of 40")); });
  ASSERT_NE(writes.find("pwrite64("), std::string::npos) << "nothing traced: strace needs ptrace";
  std::vector<std::string> lines;
  std::istringstream stream(writes);
  for (std::string line; std::getline(stream, line);)
    if (line.find("pwrite64(") != std::string::npos) lines.push_back(line);
  const std::string blankSet = ", " + std::to_string(ScoreFileSize(28)) + ", 0) = " + std::to_string(ScoreFileSize(28));
  // Quitting writes nothing more: the record shown is as the reset wrote it.
  ASSERT_EQ(lines.size(), 1u) << writes;
  EXPECT_NE(lines[0].find(blankSet), std::string::npos) << lines[0];
  // Each blank record keeps the name field's bytes of the record shown.
  const std::string blank = WithRecordEdited(NumberedScoreFile(1), 1, [](ScoreFields& f) { f = kBlankFields; });
  std::string expected;
  for (int n = 1; n <= 28; ++n) expected += blank;
  for (int n = 29; n <= 40; ++n) expected += RecordBytes(NumberedFields(n));
  EXPECT_EQ(bbs.ScoreBytes(), expected);
}

// Each step looks once at whether the game replaced the file: one look at
// its name, ten steps ten more looks than none.
TEST(StepTest, EachStepLooksOnceForAReplacedFile) {
  const auto looksAtTheName = [](int steps) {
    TempBbs bbs;
    bbs.WriteScores(NumberedScoreFile(40));
    const std::string trace = TracedRun(bbs, "trace=%stat,%lstat,%fstat", [steps](DoorSession& session) {
      for (int n = 2; n <= steps + 1; ++n) ASSERT_TRUE(CallerCommand(session, "]", std::to_string(n) + " of 40"));
    });
    std::istringstream stream(trace);
    int looks = 0;
    for (std::string line; std::getline(stream, line);) looks += line.find("STAKKA.DAT\"") != std::string::npos;
    return looks;
  };
  const int none = looksAtTheName(0);
  ASSERT_GT(none, 0) << "nothing traced: strace needs ptrace";
  EXPECT_EQ(looksAtTheName(10) - none, 10);
}

// A key costs what an echo program's costs: the read that takes it, the
// write of its echo and the poll that waits for the next, on a pseudo-terminal
// line and on a socket; and a step in the file two more, one look at the
// file's name (whether it was replaced, and its length) and the read of the
// record. Each key and step waits for its answer, as a caller typing does.
TEST(SystemCallsTest, AKeyCostsThreeAndAStepFive) {
  const std::string letters = "bcdefghijklmnopqrs";
  for (const auto kind : {testing_support::CallerKind::pseudoTerminal, testing_support::CallerKind::telnet}) {
    SCOPED_TRACE(kind == testing_support::CallerKind::telnet ? "socket" : "pseudo-terminal");
    TempBbs bbs;
    const std::string trace = TracedRun(
        bbs, "trace=all",
        [&](DoorSession& session) {
          const auto answered = [&session](char key) {
            const std::size_t before = session.caller.Received().size();
            return session.caller.Type(std::string(1, key)) &&
                   session.Pump([&] { return session.caller.Received().size() > before; }, kTimeoutMs);
          };
          for (const char key : "a\x19" + letters) ASSERT_TRUE(answered(key));
          ASSERT_TRUE(session.CallerCommand("\r", "of 28", kTimeoutMs));
          for (const char step : std::string("]][[]"))
            ASSERT_TRUE(session.CallerCommand(std::string(1, step), "of 28", kTimeoutMs));
        },
        kind, Console::headless);
    const std::optional<double> perKey = testing_support::CallsPerMark(trace, letters);
    const std::optional<double> perStep = testing_support::CallsPerMark(trace, "]][[]");
    ASSERT_TRUE(perKey && perStep) << "the reads of the keys not all traced:\n" << trace;
    EXPECT_LE(*perKey, 3.0);
    EXPECT_LE(*perStep, 5.0);
  }
}

// The longest sleep the traced door took: the largest timeout it gave poll()
// (the number after the last ", " before the call's closing parenthesis),
// read by hand: std::regex draws a false uninitialised warning from g++ 12.
long LongestPoll(const std::string& trace) {
  std::istringstream stream(trace);
  long longest = -1;
  for (std::string line; std::getline(stream, line);) {
    if (line.find("poll(") == std::string::npos) continue;
    const std::size_t close = line.find(") ");
    const std::size_t comma = line.rfind(", ", close);
    if (close == std::string::npos || comma == std::string::npos) continue;
    const std::string timeout = line.substr(comma + 2, close - comma - 2);
    if (timeout.empty() || timeout.find_first_not_of("-0123456789") != std::string::npos) continue;
    longest = std::max(longest, std::stol(timeout));
  }
  return longest;
}

// Idle at the command prompt, a headless door that nobody watches sleeps
// until a limit is due (the inactivity end, minutes away); with the sysop's
// terminal it wakes for the status bar's minute.
TEST(IdleWaitTest, AnUnseenDoorSleepsPastTheMinuteAndASeenOneWakesForIt) {
  constexpr long kMinuteMs = 60000;
  for (const Console console : {Console::headless, Console::terminal}) {
    SCOPED_TRACE(console == Console::headless ? "headless" : "with the sysop's terminal");
    TempBbs bbs;
    const long longest = LongestPoll(TracedRun(
        bbs, "trace=poll", [](DoorSession&) {}, testing_support::CallerKind::pseudoTerminal, console));
    ASSERT_GT(longest, 0) << "nothing traced: strace needs ptrace";
    if (console == Console::headless) {
      EXPECT_GT(longest, kMinuteMs);
    } else {
      EXPECT_LE(longest, kMinuteMs);
    }
  }
}

// ---------------------------------------------------------------------------
// A caller flooding the line.

// Escape sequences a hostile caller might hope to reach the sysop's terminal
// with: titles, device queries, the alternate screen, a reset, mouse modes,
// strings, and their 8-bit forms.
const std::vector<std::string> kHostileSequences = {"\x1b]0;PWNED\x07",
                                                    "\x1b]2;PWNED\x1b\\",
                                                    "\x1bP$q\"p\x1b\\",
                                                    "\x1b_APC\x1b\\",
                                                    "\x1b^PM\x1b\\",
                                                    "\x1bXSOS\x1b\\",
                                                    "\x1b[?1049h",
                                                    "\x1b[?1049l",
                                                    "\x1b[?1000h",
                                                    "\x1b[?2004h",
                                                    "\x1b[6n",
                                                    "\x1b[c",
                                                    "\x1b[21t",
                                                    "\x1b"
                                                    "c",
                                                    "\x1b[2J",
                                                    "\x1b[1;1H",
                                                    "\x1b[31;1m",
                                                    "\x1b[A",
                                                    "\x9b"
                                                    "6n",
                                                    "\x9d"
                                                    "0;PWNED\x07"};

// Whether CSI ? ... h or l sets a mode that leaves the picture of cells: the
// alternate screen, mouse reports, focus events, bracketed paste.
bool ScreenOrInputMode(const std::string& parameters) {
  std::istringstream list(parameters);
  std::string mode;
  while (std::getline(list, mode, ';')) {
    for (const char* m :
         {"9", "47", "1000", "1001", "1002", "1003", "1004", "1005", "1006", "1015", "1047", "1048", "1049", "2004"})
      if (mode == m) return true;
  }
  return false;
}

// The sequences of a terminal output stream that reach beyond drawing cells:
// strings (OSC, DCS, APC, PM, SOS), resets, window and title operations,
// device queries, and screen and input modes; each with its count.
std::map<std::string, int> ReachingSequences(const std::string& output) {
  std::map<std::string, int> found;
  for (std::size_t i = 0; i + 1 < output.size(); ++i) {
    if (output[i] != '\x1b') continue;
    const char kind = output[i + 1];
    if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
      std::size_t end = output.find_first_of("\x07\x1b", i + 2);
      if (end == std::string::npos) end = output.size();
      ++found[output.substr(i, end - i)];
    } else if (kind == 'c') {
      ++found
          ["\x1b"
           "c"];
    } else if (kind == '[') {
      std::size_t end = i + 2;
      while (end < output.size() && !(output[end] >= '@' && output[end] <= '~')) ++end;
      if (end == output.size()) break;
      const std::string sequence = output.substr(i, end + 1 - i);
      const char final = output[end];
      const bool mode = sequence.size() > 3 && sequence[2] == '?' && (final == 'h' || final == 'l') &&
                        ScreenOrInputMode(sequence.substr(3, sequence.size() - 4));
      if (mode || final == 't' || final == 'n' || final == 'c' || final == 'p') ++found[sequence];
      i = end;
    }
  }
  return found;
}

// Whether the stream is UTF-8 without C1 control characters.
bool CleanUtf8(const std::string& output) {
  for (std::size_t i = 0; i < output.size();) {
    const auto lead = static_cast<unsigned char>(output[i]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > output.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(output[i + k]) & 0xC0) != 0x80) return false;
    if (lead == 0xC2 && static_cast<unsigned char>(output[i + 1]) < 0xA0) return false;  // U+0080 to U+009F
    i += length;
  }
  return true;
}

// The caller's side of a flood: one thread writes as fast as the line takes
// it, one reads everything the door sends, as a caller's terminal would.
class Flood {
 public:
  explicit Flood(int masterFd) : fd_(dup(masterFd)) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    writer_ = std::thread([this] { Write(); });
    reader_ = std::thread([this] { Read(); });
  }
  ~Flood() {
    stop_ = true;
    writer_.join();
    reader_.join();
    close(fd_);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  // From now on escape sequences come among the random bytes.
  void WithEscapes() { escapes_ = true; }
  std::size_t Sent() const { return sent_; }
  bool Received(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.find(text) != std::string::npos;
  }

  static constexpr std::size_t kBytes = 10u << 20;
  static constexpr std::size_t kEditorBytes = 8u << 20;

 private:
  static constexpr char kXoff = '\x13';

  // Random bytes without ESC, so the editor is never left by the caller,
  // and without XOFF: the door turns on XON/XOFF flow control, so an XOFF
  // stops its output until an XON is read, and once the door waits for room
  // on the line it reads nothing more, the XON stuck behind it in the full
  // line; a caller who stops the door's output cannot expect it to take the
  // whole flood. With escapes, sequences too, each led by a second ESC: the
  // key input gives the first back as a key of its own, so the chat echoes
  // it and the rest of the sequence to the local screen.
  std::string Chunk(std::mt19937& random) const {
    std::string chunk;
    while (chunk.size() < 4096) {
      const std::size_t run = random() % 64;
      for (std::size_t k = 0; k < run; ++k) {
        const char ch = static_cast<char>(random() & 0xFF);
        chunk.push_back(ch == '\x1b' || ch == kXoff ? '.' : ch);
      }
      if (escapes_) chunk += "\x1b" + kHostileSequences[random() % kHostileSequences.size()];
    }
    return chunk;
  }

  void Write() {
    std::mt19937 random(7);
    std::string chunk;
    std::size_t at = 0;
    while (!stop_ && sent_ < kBytes) {
      if (at == chunk.size()) {
        chunk = Chunk(random);
        at = 0;
      }
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = write(fd_, chunk.data() + at, chunk.size() - at);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return;  // the line is closed
      at += static_cast<std::size_t>(n);
      sent_ += static_cast<std::size_t>(n);
    }
  }

  void Read() {
    char buffer[65536];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> escapes_{false};
  std::atomic<std::size_t> sent_{0};
  std::mutex mutex_;
  std::string received_;
  std::thread writer_, reader_;
};

// What the console shows of a run that the sysop ends at once with Alt-K.
std::string QuietRunConsole() {
  TempBbs bbs;
  DoorSession session;
  session.Start(bbs);
  if (!session.PumpToPrompt(kTimeoutMs)) return "";
  session.console->Write(kAltK);
  session.Finish(kTimeoutMs);
  return session.console->Output();
}

TEST(CallerFloodTest, TheSysopStaysInChargeAndTheTerminalSeesOnlyCells) {
  const std::string quiet = QuietRunConsole();
  ASSERT_FALSE(quiet.empty());
  TempBbs bbs;
  DoorSession session;
  session.Start(bbs);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  const long startKb = StatusKilobytes(session.console->Pid(), "VmRSS");
  auto keyWithin = [&](const std::string& key, const std::function<bool()>& done) {
    session.console->Write(key);
    const auto pressed = SteadyClock::now();
    while (!done() && MillisecondsSince(pressed) < kTimeoutMs) session.console->ReadFor(100);
    return MillisecondsSince(pressed);
  };
  long chatMs = 0, helpBarMs = 0, kickMs = 0, peakKb = 0;
  std::size_t sent = 0;
  testing_support::ProcessEnd end;
  {
    Flood flood(session.caller.EndFd());
    // Most of the flood goes to the editor as random command keys, the rest
    // to the chat with escape sequences among it; the sysop's keys are
    // pressed while it runs.
    const auto flooding = SteadyClock::now();
    auto floodUntil = [&](std::size_t bytes) {
      while (flood.Sent() < bytes && MillisecondsSince(flooding) < kFloodMs) session.console->ReadFor(100);
    };
    floodUntil(Flood::kEditorBytes);
    chatMs = keyWithin(kAltC, [&] { return flood.Received(kChatOpenedRaw); });
    flood.WithEscapes();
    session.console->ReadFor(500);
    helpBarMs =
        keyWithin(kAltZ, [&] { return session.LocalScreen()->RowText(25).find("alt-k / kick") != std::string::npos; });
    floodUntil(Flood::kBytes);
    EXPECT_GE(flood.Sent(), Flood::kBytes) << "the door took the caller's whole flood";
    peakKb = StatusKilobytes(session.console->Pid(), "VmHWM");
    EXPECT_LT(peakKb, kFloodPeakKb);
    EXPECT_LT(StatusKilobytes(session.console->Pid(), "VmRSS") - startKb, kFloodGrowthKb)
        << "memory grows with the flood";
    kickMs = keyWithin(kAltK, [&] { return session.Ended(); });
    end = session.console->Wait(kTimeoutMs);
    sent = flood.Sent();
  }
  std::cout << "flood: " << sent << " bytes sent; Alt-C " << chatMs << " ms, Alt-Z " << helpBarMs << " ms, Alt-K "
            << kickMs << " ms; peak memory " << peakKb << " kB\n";
  EXPECT_LT(chatMs, 5000);
  EXPECT_LT(helpBarMs, 5000) << "the sysop's screen is drawn while the caller floods";
  EXPECT_LT(kickMs, 8000);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 69);

  const std::string& output = session.console->Output();
  EXPECT_EQ(ReachingSequences(output), ReachingSequences(quiet));
  EXPECT_TRUE(CleanUtf8(output));
  const auto local = session.LocalScreen();
  EXPECT_EQ(local->Title(), "");
  EXPECT_FALSE(local->AlternateScreen());
  ExpectTerminalRestored(session.console->Modes());
}

// ---------------------------------------------------------------------------
// The sysop's terminal resized, then closed.

TEST(LocalTerminalTest, ResizesAreFollowedAndAClosedTerminalEndsTheRun) {
  TempBbs bbs;
  const std::string before = bbs.ScoreBytes();
  DoorSession session;
  session.Start(bbs);
  ASSERT_TRUE(session.PumpToPrompt(kTimeoutMs));
  for (const auto& [rows, columns] : {std::pair{10, 40}, {60, 200}, {1, 1}, {25, 80}}) {
    session.console->Resize(rows, columns);
    session.console->ReadFor(150);
  }
  ASSERT_TRUE(CallerCommand(session, "]", "2 of 28"));
  ASSERT_TRUE(
      session.Pump([&] { return session.LocalScreen()->RowText(4).find("2 of 28") != std::string::npos; }, kTimeoutMs));
  const double cpuBefore = CpuSeconds(session.console->Pid());
  session.Pump([] { return false; }, 2000);
  const double used = CpuSeconds(session.console->Pid()) - cpuBefore;
  EXPECT_LT(used, 0.5) << "processor seconds in two seconds of waiting for a key";

  // Closing the terminal hangs it up: a lost carrier.
  session.console->CloseTerminal();
  const auto end = session.Finish(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 10);
  EXPECT_TRUE(session.caller.Closed());
  EXPECT_EQ(bbs.ScoreBytes(), before);
}

// The final screen on a terminal exactly as tall as the PC's, the shell's
// cursor on its bottom row: every row of it stays in view, from the
// start-up report at the top to the status bar at the bottom.
TEST(LocalTerminalTest, TheFinalScreenKeepsEveryRowOfAFullTerminalInView) {
  TempBbs bbs;
  std::filesystem::remove(ScoresPath(bbs));
  DoorSession session;
  session.Start(bbs);
  const auto end = session.Finish(kTimeoutMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 3);

  const std::string& output = session.console->Output();
  const std::size_t leave = output.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  testing_support::VtermScreen shell;
  shell.Feed(std::string(24, '\n'));
  shell.Feed(output.substr(leave));
  EXPECT_EQ(shell.RowText(1), "Error - STAKKA.DAT not found.");
  EXPECT_EQ(shell.RowText(2), "Please check your fifth line in SKORPAD.CFG and make sure it is correct.");
  EXPECT_TRUE(shell.RowText(25).starts_with(" [user] Night Owl")) << shell.RowText(25);
  EXPECT_EQ(shell.CursorRow(), 25);
}

}  // namespace
