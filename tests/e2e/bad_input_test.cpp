// Bad input files on the built program: SKORPAD.CFG, DOOR.SYS and STAKKA.DAT
// spoiled with random bytes, NULs, Ctrl-Z in odd places, lines of 10 MB,
// directories and unreadable files. Every run ends by itself, or on the ESC
// that sysop and caller keep typing, with one of the door's exit codes and
// its report on the final screen; no run is killed by a signal and no run
// changes the score file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/door_session.h"
#include "support/file_bytes.h"
#include "support/plain_text.h"
#include "support/process_probe.h"
#include "support/score_records.h"
#include "support/small_tmpfs.h"

namespace {

using namespace testing_support;

constexpr int kRunBoundMs = 30000;
constexpr std::size_t kTenMegabytes = 10u << 20;
// The editor's template as it stands when the editor was left with ESC.
const std::string kEditorQuit = "[command:       ]";
const std::string kTimeUp = "Sorry, time's up!  Returning to BBS ...";
const std::string kMissingDataPath = "Error - Zandrell DATA path not found in SKORPAD.CFG";
const std::string kMissingScoreFile = "Error - STAKKA.DAT not found.";
const std::string kNotEnoughLines = "not enough lines in .cfg file!  read the docs!";
const std::string kInvalidType = "invalid drop file type on line 1 of config file!";
const std::string kAccessError = "Error accessing file!";
const std::string kFatalScoreOpen = "Fatal I/O error opening STAKKA.DAT!";
const std::string kNotWritable = "STAKKA.DAT cannot be written: ";

std::string RandomBytes(unsigned seed, std::size_t size) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& ch : bytes) ch = static_cast<char>(byte(generator));
  return bytes;
}

// The config with one of its lines (from 1) replaced.
std::string ConfigWithLine(int line, const std::string& text) {
  std::vector<std::string> lines = {"3", "NODE1", "Marta Kovac", "The Stacked Deck BBS", "DATA"};
  lines.at(static_cast<std::size_t>(line - 1)) = text;
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  return bytes;
}

std::string DoorSysWithLine(int line, const std::string& text) {
  std::string bytes = testing_support::kCallerDoorSys;
  std::size_t start = 0;
  for (int l = 1; l < line; ++l) start = bytes.find("\r\n", start) + 2;
  bytes.replace(start, bytes.find("\r\n", start) - start, text);
  return bytes;
}

void ReplaceByDirectory(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  std::filesystem::create_directories(path / "inside");
}

// What a final screen must show for an exit code: the door's report for it.
bool ShowsReportFor(int exitCode, const std::string& screen) {
  auto shows = [&](const std::vector<std::string>& reports) {
    return std::any_of(reports.begin(), reports.end(),
                       [&](const std::string& r) { return screen.find(r) != std::string::npos; });
  };
  switch (exitCode) {
    case 0: return shows({kEditorQuit, kTimeUp});
    case 1: return shows({"unable to find SKORPAD.CFG!"});
    case 2: return shows({kNotEnoughLines, kInvalidType, kMissingDataPath});
    case 3: return shows({kAccessError, kFatalScoreOpen, kMissingScoreFile});
    case 4: return shows({"unable to find "});
    case 5: return shows({"error initializing fossil driver!"});
    default: return false;
  }
}

struct BadInputCase {
  std::string name;
  std::function<void(const TempBbs&)> spoil;
  int exitCode;                 // -1: any of the door's codes, with its report
  std::string report;           // shown on the final screen ("" with exitCode -1)
  std::string unreadable = "";  // a file made unreadable, relative to the BBS
};

struct Outcome {
  testing_support::ProcessEnd end;
  long tookMs = 0;
  std::string finalScreen;
  std::string callerText;
  bool scoresUnchanged = false;
};

// Runs the program on a BBS spoiled by the case, sysop and caller typing ESC
// every 400 ms so that an editor that comes up is left at once.
Outcome RunSpoiled(const BadInputCase& c, const std::vector<std::string>& argv,
                   const std::function<void(const TempBbs&, const CallerLine&)>& prepare) {
  TempBbs bbs;
  c.spoil(bbs);
  const bool scoresAreAFile = std::filesystem::is_regular_file(ScoresPath(bbs));
  const std::string scoresBefore = bbs.ScoreBytes();
  if (!c.unreadable.empty()) std::filesystem::permissions(bbs.Root() / c.unreadable, std::filesystem::perms::none);
  // Other COM ports lead nowhere, so a port number read from junk cannot
  // reach a real serial device of this machine.
  std::vector<std::string> environment;
  for (int port = 2; port <= 9; ++port) environment.push_back("DOOR_COM" + std::to_string(port) + "=/nonexistent/tty");
  DoorSession session;
  if (prepare) prepare(bbs, session.caller);
  const auto started = SteadyClock::now();
  session.Start(bbs, environment, argv);
  auto nextEsc = SteadyClock::now();
  session.Pump(
      [&] {
        if (SteadyClock::now() >= nextEsc) {
          session.console->Write("\x1b");
          session.caller.Type("\x1b");
          nextEsc += std::chrono::milliseconds(400);
        }
        return session.caller.Closed() || session.Ended();
      },
      kRunBoundMs);
  Outcome outcome;
  outcome.end = session.Finish(kRunBoundMs);
  outcome.tookMs = MillisecondsSince(started);
  outcome.finalScreen = session.FinalScreenText();
  outcome.callerText = PlainText(session.caller.Received());
  std::error_code ignored;
  std::filesystem::permissions(ScoresPath(bbs), std::filesystem::perms::owner_all, ignored);
  outcome.scoresUnchanged =
      scoresAreAFile ? bbs.ScoreBytes() == scoresBefore : std::filesystem::is_directory(ScoresPath(bbs));
  return outcome;
}

// Runs every case, a few at a time, each in its own thread.
std::vector<Outcome> RunAll(const std::vector<BadInputCase>& cases, const std::vector<std::string>& argv,
                            const std::function<void(const TempBbs&, const CallerLine&)>& prepare = nullptr) {
  std::vector<Outcome> outcomes(cases.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  for (unsigned w = 0; w < count; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < cases.size(); i = next++) outcomes[i] = RunSpoiled(cases[i], argv, prepare);
    });
  }
  for (std::thread& worker : workers) worker.join();
  return outcomes;
}

void ExpectOutcome(const BadInputCase& c, const Outcome& outcome) {
  SCOPED_TRACE(c.name);
  ASSERT_TRUE(outcome.end.ended) << "still running after " << kRunBoundMs << " ms";
  EXPECT_EQ(outcome.end.signal, 0);
  if (c.exitCode >= 0) {
    EXPECT_EQ(outcome.end.exitCode, c.exitCode);
    EXPECT_NE(outcome.finalScreen.find(c.report), std::string::npos) << outcome.finalScreen;
  } else {
    const std::vector<int> codes = {0, 1, 2, 3, 4, 5};
    EXPECT_NE(std::find(codes.begin(), codes.end(), outcome.end.exitCode), codes.end()) << outcome.end.exitCode;
    EXPECT_TRUE(ShowsReportFor(outcome.end.exitCode, outcome.finalScreen)) << outcome.finalScreen;
  }
  EXPECT_TRUE(outcome.scoresUnchanged);
}

auto SetConfig(const std::string& bytes) {
  return [bytes](const TempBbs& bbs) { WriteBytes(bbs.Root() / "SKORPAD.CFG", bytes); };
}
auto SetDoorSys(const std::string& bytes) {
  return [bytes](const TempBbs& bbs) { WriteBytes(bbs.Root() / "NODE1" / "DOOR.SYS", bytes); };
}
auto SetScores(const std::string& bytes) {
  return [bytes](const TempBbs& bbs) { WriteBytes(ScoresPath(bbs), bytes); };
}

std::vector<BadInputCase> ConfigCases() {
  const std::string tenMegabytes(kTenMegabytes, 'M');
  std::vector<BadInputCase> cases = {
      {"ConfigIsADirectory", [](const TempBbs& bbs) { ReplaceByDirectory(bbs.Root() / "SKORPAD.CFG"); }, 1,
       "unable to find SKORPAD.CFG!"},
      {"ConfigOfNuls", SetConfig(std::string(4096, '\0')), 2, kNotEnoughLines},
      {"NulAfterTheDropFileType", SetConfig(ConfigWithLine(1, std::string("3\0", 2))), 2, kInvalidType},
      {"NulsInTheNames", SetConfig(ConfigWithLine(3, std::string("Mar\0ta", 6))), 0, kEditorQuit},
      {"CtrlZFirst", SetConfig("\x1a" + ConfigWithLine(1, "3")), 2, kNotEnoughLines},
      {"CtrlZInsideTheDropPath",
       SetConfig(ConfigWithLine(2,
                                "NO\x1a"
                                "DE1")),
       2, kNotEnoughLines},
      {"CtrlZBeforeTheDataPath",
       SetConfig(ConfigWithLine(5,
                                "\x1a"
                                "DATA")),
       2, kMissingDataPath},
      {"CtrlZInsideTheDataPath",
       SetConfig(ConfigWithLine(5,
                                "DA\x1a"
                                "TA")),
       3, kMissingScoreFile},
      // A line of 10 MB runs past the first mebibyte, where the text ends:
      // the lines after it are missing.
      {"TenMegabyteTypeLine", SetConfig(ConfigWithLine(1, "3" + tenMegabytes)), 2, kNotEnoughLines},
      {"TenMegabyteSysopName", SetConfig(ConfigWithLine(3, tenMegabytes)), 2, kNotEnoughLines},
      {"TenMegabyteDataLine", SetConfig(ConfigWithLine(5, "DATA" + std::string(kTenMegabytes, ' '))), 3,
       kMissingScoreFile},
      {"TenMegabytesWithoutALineEnd", SetConfig(tenMegabytes), 2, kNotEnoughLines},
  };
  for (unsigned seed = 1; seed <= 4; ++seed)
    cases.push_back({"ConfigOfRandomBytes" + std::to_string(seed), SetConfig(RandomBytes(seed, 65536)), -1, ""});
  return cases;
}

std::vector<BadInputCase> DropFileCases() {
  std::vector<BadInputCase> cases = {
      {"DropFileIsADirectory", [](const TempBbs& bbs) { ReplaceByDirectory(bbs.Root() / "NODE1" / "DOOR.SYS"); }, 4,
       "unable to find NODE1\\DOOR.SYS"},
      {"DropDirectoryIsAFile",
       [](const TempBbs& bbs) {
         std::filesystem::remove_all(bbs.Root() / "NODE1");
         WriteBytes(bbs.Root() / "NODE1", testing_support::kCallerDoorSys);
       },
       4, "unable to find NODE1\\DOOR.SYS"},
      // A drop file without its later lines leaves no time: the run ends at
      // the first key wait, local (no port) or remote.
      {"DropFileOfNuls", SetDoorSys(std::string(4096, '\0')), 0, kTimeUp},
      {"CtrlZAfterTheSpeed", SetDoorSys("COM1:\r\n38400\r\n\x1a" + testing_support::kCallerDoorSys), 0, kTimeUp},
      // A NUL for the port number: a local run, left with the sysop's ESC.
      {"NulForThePortNumber", SetDoorSys(DoorSysWithLine(1, std::string("COM\0:", 5))), 0, kEditorQuit},
      // Past a line of 10 MB the text has ended: no time is left.
      {"TenMegabytePortLine", SetDoorSys(DoorSysWithLine(1, "COM1:" + std::string(kTenMegabytes, '9'))), 0, kTimeUp},
      {"TenMegabyteUserName", SetDoorSys(DoorSysWithLine(10, std::string(kTenMegabytes, 'N'))), 0, kTimeUp},
  };
  for (unsigned seed = 11; seed <= 14; ++seed)
    cases.push_back({"DropFileOfRandomBytes" + std::to_string(seed), SetDoorSys(RandomBytes(seed, 65536)), -1, ""});
  return cases;
}

TEST(BadInputTest, ConfigurationAndDropFilesEndWithTheirReport) {
  std::vector<BadInputCase> cases = ConfigCases();
  const std::vector<BadInputCase> drop = DropFileCases();
  cases.insert(cases.end(), drop.begin(), drop.end());
  cases.push_back(
      {"ScoreFileIsADirectory", [](const TempBbs& bbs) { ReplaceByDirectory(ScoresPath(bbs)); }, 3, kMissingScoreFile});
  const std::vector<Outcome> outcomes = RunAll(cases, {SKORPAD_BINARY});
  for (std::size_t i = 0; i < cases.size(); ++i) ExpectOutcome(cases[i], outcomes[i]);
}

// A score file that is empty or not a whole number of records: the count
// reads past its end, the I/O error stop for a short read.
TEST(BadInputTest, ScoreFileWithAShortRecordStopsWithTheReadError) {
  const std::vector<BadInputCase> cases = {
      {"EmptyScoreFile", SetScores(""), 100, "Runtime error 100 at "},
      {"ScoreFileOfRandomBytes", SetScores(RandomBytes(21, 1000)), 100, "Runtime error 100 at "},
      {"RecordsAndAHalf", SetScores(NumberedScoreFile(5) + std::string(22, '\0')), 100, "Runtime error 100 at "},
  };
  const std::vector<Outcome> outcomes = RunAll(cases, {SKORPAD_BINARY});
  for (std::size_t i = 0; i < cases.size(); ++i) ExpectOutcome(cases[i], outcomes[i]);
}

// Root reads and writes anything, so as root the program runs as nobody;
// empty when that cannot be done.
std::vector<std::string> ArgvAsNobody() {
  if (geteuid() != 0) return {SKORPAD_BINARY};
  if (access("/usr/bin/setpriv", X_OK) != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", SKORPAD_BINARY};
}

// The program, perhaps as nobody, must reach the BBS and the caller's line.
void ShareWithNobody(const TempBbs& bbs, const CallerLine& caller) {
  using std::filesystem::perms;
  for (const auto& dir : {bbs.Root(), bbs.Root() / "NODE1", bbs.Root() / "DATA"})
    std::filesystem::permissions(dir, perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(caller.DoorSetting(), perms::owner_read | perms::owner_write | perms::group_read |
                                                         perms::group_write | perms::others_read | perms::others_write);
}

// Text files that exist but cannot be read: every open is retried for about
// five seconds, then the report. A score file the door may not read or
// write is no sharing conflict: it stops at once, with exit code 3 and the
// reason, which tells reading from writing.
TEST(BadInputTest, UnreadableFilesAreRetriedThenReported) {
  const std::vector<std::string> argv = ArgvAsNobody();
  if (argv.empty()) GTEST_SKIP() << "running as root and setpriv is missing";
  auto asItIs = [](const TempBbs&) {};
  using std::filesystem::perms;
  auto readOnly = [](const TempBbs& bbs) {
    std::filesystem::permissions(ScoresPath(bbs), perms::owner_read | perms::group_read | perms::others_read);
  };
  auto writeOnly = [](const TempBbs& bbs) {
    std::filesystem::permissions(ScoresPath(bbs), perms::owner_write | perms::group_write | perms::others_write);
  };
  const std::vector<BadInputCase> cases = {
      {"ConfigUnreadable", asItIs, 3, kAccessError, "SKORPAD.CFG"},
      {"DropFileUnreadable", asItIs, 3, kAccessError, "NODE1/DOOR.SYS"},
      {"ScoreFileUnreadable", asItIs, 3, "STAKKA.DAT cannot be read or written: Permission denied", "DATA/STAKKA.DAT"},
      {"ScoreFileReadOnly", readOnly, 3, kNotWritable + "Permission denied"},
      {"ScoreFileWriteOnly", writeOnly, 3, "STAKKA.DAT cannot be read: Permission denied"},
  };
  const std::vector<Outcome> outcomes = RunAll(cases, argv, ShareWithNobody);
  for (std::size_t i = 0; i < cases.size(); ++i) ExpectOutcome(cases[i], outcomes[i]);
  EXPECT_GE(outcomes[0].tookMs, 4000) << "five thousand attempts a millisecond apart";
  EXPECT_GE(outcomes[1].tookMs, 4000) << "five thousand attempts a millisecond apart";
  for (std::size_t i = 2; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_LT(outcomes[i].tookMs, 3000) << "no retries";
    EXPECT_NE(outcomes[i].finalScreen.find(kFatalScoreOpen), std::string::npos) << outcomes[i].finalScreen;
    // The score file's report is door output: the caller reads it too.
    EXPECT_NE(outcomes[i].callerText.find(kFatalScoreOpen), std::string::npos) << outcomes[i].callerText;
  }
}

TEST(BadInputTest, ScoreFileOnAReadOnlyFileSystemStopsAtOnce) {
  TempBbs bbs;
  const std::string scores = bbs.ScoreBytes();
  std::filesystem::remove(ScoresPath(bbs));
  SmallTmpfs tmpfs(ScoresPath(bbs).parent_path());
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (" << tmpfs.Error() << "): needs root";
  WriteBytes(ScoresPath(bbs), scores);
  ASSERT_TRUE(tmpfs.MakeReadOnly());
  DoorSession session;
  const auto started = SteadyClock::now();
  session.Start(bbs);
  const auto end = session.Finish(kRunBoundMs);
  ASSERT_TRUE(end.ended);
  EXPECT_LT(MillisecondsSince(started), 3000) << "no retries";
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 3);
  const std::string screen = session.FinalScreenText();
  EXPECT_NE(screen.find(kFatalScoreOpen), std::string::npos) << screen;
  EXPECT_NE(screen.find(kNotWritable + "Read-only file system"), std::string::npos) << screen;
  EXPECT_EQ(bbs.ScoreBytes(), scores);
  const std::string log = ReadBytes(bbs.Root() / "SKORPAD.LOG");
  EXPECT_NE(log.find("end: " + kNotWritable + "Read-only file system, exit code 3"), std::string::npos) << log;
}

// Text files are read to their first mebibyte: what lies beyond counts as
// the end of the text, so a huge file without a line end costs no time.
TEST(BadInputTest, TextFilesEndAfterTheirFirstMebibyte) {
  constexpr off_t kTwoGigabytes = off_t{2} << 30;
  auto huge = [](const char* relative) {
    return [relative](const TempBbs& bbs) {
      WriteBytes(bbs.Root() / relative, "");
      ASSERT_EQ(truncate((bbs.Root() / relative).c_str(), kTwoGigabytes), 0);
    };
  };
  const std::string longLine(1u << 20, 'B');
  const std::vector<BadInputCase> cases = {
      {"ConfigOfTwoGigabytesWithoutALineEnd", huge("SKORPAD.CFG"), 2, kNotEnoughLines},
      {"DropFileOfTwoGigabytesWithoutALineEnd", huge("NODE1/DOOR.SYS"), 0, kTimeUp},
      {"DataPathBeyondTheFirstMebibyte", SetConfig(ConfigWithLine(4, longLine)), 2, kMissingDataPath},
  };
  const std::vector<Outcome> outcomes = RunAll(cases, {SKORPAD_BINARY});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ExpectOutcome(cases[i], outcomes[i]);
    EXPECT_LT(outcomes[i].tookMs, 3000) << cases[i].name;
  }
}

// Player names come from the game's players: control bytes in them are
// shown as a visible stand-in on both screens and never reach either
// terminal as a control sequence; the stored bytes stay as they are.
struct HostileName {
  const char* name;
  std::string bytes;
  std::string shown;
};

class HostileNameTest : public ::testing::TestWithParam<HostileName> {};

TEST_P(HostileNameTest, IsShownWithStandInsAndKeptAsStored) {
  const HostileName& c = GetParam();
  TempBbs bbs;
  const std::string scores = WithRecordEdited(NumberedScoreFile(3), 1, [&](ScoreFields& f) { f.name = c.bytes; });
  bbs.WriteScores(scores);
  DoorSession session;
  session.Start(bbs);
  ASSERT_TRUE(session.PumpToPrompt(kRunBoundMs));
  // The name edit opened and left with ESC keeps the name.
  session.caller.Type("a");
  session.Pump([] { return false; }, 600);
  ASSERT_TRUE(session.PumpToPrompt(kRunBoundMs));
  const auto local = session.LocalScreen();
  testing_support::VtermScreen caller;
  caller.FeedCp437(session.caller.Received());
  EXPECT_NE(local->RowText(5).find(c.shown), std::string::npos) << local->RowText(5);
  EXPECT_NE(caller.RowText(5).find(c.shown), std::string::npos) << caller.RowText(5);
  EXPECT_EQ(local->Title(), "");
  EXPECT_EQ(caller.Title(), "");
  for (const char* introducer : {"\x1b]", "\x1bP", "\x1b[6n", "\x07"}) {
    EXPECT_EQ(session.caller.Received().find(introducer), std::string::npos);
    EXPECT_EQ(session.console->Output().find(introducer), std::string::npos);
  }
  session.caller.Type("\x1b");
  const auto end = session.Finish(kRunBoundMs);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(bbs.ScoreBytes(), scores);
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest,
                         ::testing::Values(HostileName{"ClipboardWrite", "\x1b]52;c;SGVsbG8=\x07", "?]52;c;SGVsbG8=?"},
                                           HostileName{"WindowTitle", "\x1b]0;PWNED\x1b\\", "?]0;PWNED?\\"},
                                           HostileName{"DeviceControlString", "\x1bP$q\"p\x1b\\", "?P$q\"p?\\"},
                                           HostileName{"CursorPositionQuery", "Ann\x1b[6n", "Ann?[6n"},
                                           HostileName{"DeleteAndControls",
                                                       std::string("A\x7f"
                                                                   "B\x01\x00",
                                                                   5),
                                                       "A?B??"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
