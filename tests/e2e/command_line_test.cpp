// The Linux switches on the built program: --help, -h, --version and the DOS
// /? answer without a log line; --check reads a table of set-ups as a run
// would, prints a line for each stage and ends with the run's exit code,
// sending nothing on the line and changing nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/file_bytes.h"
#include "support/open_watch.h"
#include "support/score_records.h"
#include "support/small_tmpfs.h"

namespace {

using testing_support::ReadBytes;
using testing_support::ScoresPath;
using testing_support::TempBbs;
using testing_support::WriteBytes;

struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

// Root reads and writes anything: to be refused access, the program runs as
// nobody then.
std::string AsNobody() {
  return geteuid() == 0 ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- " : "";
}

// The program headless in the BBS's directory, standard input empty.
ProgramRun RunIn(const std::filesystem::path& directory, const std::string& arguments,
                 const std::string& environment = "", const std::string& user = "") {
  const std::string command = "cd '" + directory.string() + "' && env " + environment + " timeout 30 " + user + "'" +
                              SKORPAD_BINARY + "' " + arguments + " </dev/null >stdout.txt 2>&1";
  const int status = std::system(command.c_str());
  ProgramRun run;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.output = ReadBytes(directory / "stdout.txt");
  std::filesystem::remove(directory / "stdout.txt");
  return run;
}

TEST(InformationSwitchTest, AnswerWithExitCodeZeroAndNoLogLine) {
  TempBbs bbs;
  const std::filesystem::path log = bbs.Root() / "SKORPAD.LOG";
  for (const bool withConfig : {true, false}) {
    if (!withConfig) std::filesystem::remove(bbs.Root() / "SKORPAD.CFG");
    for (const std::string switches : {"--help", "-h", "--version", "/N2 --help", "/?"}) {
      if (!withConfig && switches == "/?") continue;  // the missing file comes first, as on DOS
      SCOPED_TRACE(switches + (withConfig ? "" : " without SKORPAD.CFG"));
      const ProgramRun run = RunIn(bbs.Root(), switches);
      EXPECT_EQ(run.exitCode, 0);
      if (switches == "--version") {
        EXPECT_EQ(run.output, "skorpad 1.0.0 (Zandrell Stakka Editor)\n");
      } else if (switches == "/?") {
        EXPECT_NE(run.output.find("[command line help]"), std::string::npos) << run.output;
      } else {
        for (const char* text : {"Usage: skorpad", "--check", "--watch [N]", "--nodes", "DOOR_COM<n>", "DOOR_DEL",
                                 "DOOR_CONSOLE", "DOOR_LOG", "DOOR_CHARSET", "DOOR_DRIVE_<X>", "69 ", "SKORPAD.LOG"})
          EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
      }
      EXPECT_FALSE(std::filesystem::exists(log)) << ReadBytes(log);
    }
  }
}

// A mistyped long option ends at once with exit code 2 and a hint on
// standard error, whatever else the command line says: no file of the BBS,
// no line and no log is opened, nothing is written.
TEST(UnknownOptionTest, EndsAtOnceOpeningNothing) {
  TempBbs bbs;
  // The line and the program's output, in a folder whose own files are not watched.
  const std::filesystem::path outside = bbs.Root() / "outside";
  const std::filesystem::path line = outside / "line";
  WriteBytes(line, "");
  testing_support::OpenWatch watch({bbs.Root(), bbs.Root() / "NODE1", bbs.Root() / "DATA", line});
  ASSERT_EQ(watch.Error(), "");
  for (const std::string arguments : {"--node", "--chek", "--versoin", "--watch=1", "--bogus", "--watch x",
                                      "/L --check --bogus", "--help --nodes=2"}) {
    SCOPED_TRACE(arguments);
    const std::string command = "cd '" + bbs.Root().string() + "' && DOOR_COM1='" + line.string() +
                                "' timeout 10 '" SKORPAD_BINARY "' " + arguments + " </dev/null >'" +
                                (outside / "stdout").string() + "' 2>'" + (outside / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadBytes(outside / "stdout"), "");
    const std::string word = arguments.substr(arguments.rfind(' ') + 1);
    const std::string named =
        arguments == "--watch x" ? "bad value 'x' for option '--watch'" : "unknown option '" + word + "'";
    EXPECT_EQ(ReadBytes(outside / "stderr"), "skorpad: " + named + "\nTry 'skorpad --help' for the options.\n");
    EXPECT_FALSE(watch.Touched()) << "a file of the BBS or the line was opened";
  }
  EXPECT_FALSE(std::filesystem::exists(bbs.Root() / "SKORPAD.LOG"));
}

struct CheckCase {
  const char* name;
  std::function<void(const TempBbs&)> setUp;
  std::string environment;  // "LINE" stands for a socket of the test
  std::string line;         // a line of the report that must be there
  int exitCode;
  bool warned = false;    // a finding the run goes on with
  bool asNobody = false;  // run by a user who is refused what the set-up refuses
};

const std::string kDoorLines = "3\r\nNODE1\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\n";

void Config(const TempBbs& bbs, const std::string& text) { WriteBytes(bbs.Root() / "SKORPAD.CFG", text); }

// The BBS open to nobody: its directories and STAKKA.DAT (the other files
// are readable by all).
void ShareWithNobody(const TempBbs& bbs) {
  using std::filesystem::perms;
  for (const auto& dir : {bbs.Root(), bbs.Root() / "NODE1", bbs.Root() / "DATA"})
    std::filesystem::permissions(dir, perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(ScoresPath(bbs), perms::owner_read | perms::owner_write | perms::group_read |
                                                    perms::group_write | perms::others_read | perms::others_write);
}

void SetScoresMode(const TempBbs& bbs, std::filesystem::perms mode) {
  std::filesystem::permissions(ScoresPath(bbs), mode);
}

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, ReportsTheSetUpAndTheRunsExitCode) {
  const CheckCase& c = GetParam();
  TempBbs bbs;
  if (c.asNobody) {
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "running as root and setpriv is missing";
    ShareWithNobody(bbs);
  }
  if (c.setUp) c.setUp(bbs);
  const std::string scoresBefore = ReadBytes(ScoresPath(bbs));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);  // the door's end is inherited
  std::string environment = c.environment;
  if (const std::size_t at = environment.find("LINE"); at != std::string::npos)
    environment.replace(at, 4, "fd:" + std::to_string(pair[1]));
  const ProgramRun run = RunIn(bbs.Root(), "--check", environment, c.asNobody ? AsNobody() : "");
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("config file: " + (bbs.Root() / "SKORPAD.CFG").string()), std::string::npos) << run.output;
  const std::string result = c.exitCode != 0 ? "the run would end with exit code " + std::to_string(c.exitCode)
                             : c.warned      ? "the door would run, with 1 warning above"
                                             : "all well";
  EXPECT_NE(run.output.find("result: " + result + "\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find_first_of("\x1b\x07\r"), std::string::npos) << "a control character reached the terminal";
  char sent;
  EXPECT_EQ(recv(pair[0], &sent, 1, MSG_DONTWAIT), -1) << "nothing is sent on the line";
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), scoresBefore);
  EXPECT_FALSE(std::filesystem::exists(bbs.Root() / "SKORPAD.LOG"));
  close(pair[0]);
  close(pair[1]);
}

// The run ends as the check says it would: a descriptor that was not open
// when the door started, or that is open on a file or a pipe, is no line.
TEST(CheckAndRunTest, AgreeOnDescriptorsThatAreNoLine) {
  TempBbs bbs;
  const int file = open((bbs.Root() / "SKORPAD.CFG").c_str(), O_RDONLY);  // inherited by the door
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_GE(file, 0);
  for (const int fd : {file, pipeEnds[0], 200}) {
    SCOPED_TRACE(fd);
    const std::string environment = "DOOR_COM1=fd:" + std::to_string(fd) + " DOOR_LOG=";
    EXPECT_EQ(RunIn(bbs.Root(), "--check", environment).exitCode, 5);
    const ProgramRun run = RunIn(bbs.Root(), "", environment);
    EXPECT_EQ(run.exitCode, 5) << run.output;
  }
  close(file);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// An unknown value of a setting ends the run as the check says it would:
// with exit code 5 and the report naming the setting and its values, before
// a local login asks for a name and before the line is opened.
TEST(CheckAndRunTest, AgreeOnUnknownSettings) {
  const struct {
    const char* setting;
    const char* report;
  } cases[] = {
      {"DOOR_CHARSET=latin1", "unknown DOOR_CHARSET value latin1 (cp437 or utf8)!"},
      {"DOOR_DEL=rubout", "unknown DOOR_DEL value rubout (auto, delete or backspace)!"},
  };
  for (const auto& c : cases) {
    for (const std::string arguments : {"", "/L"}) {
      SCOPED_TRACE(std::string(c.setting) + " " + arguments);
      TempBbs bbs;
      const std::string environment = std::string(c.setting) + " DOOR_COM1=/nonexistent/tty DOOR_LOG=door.log";
      EXPECT_EQ(RunIn(bbs.Root(), "--check " + arguments, environment).exitCode, 5);
      const ProgramRun run = RunIn(bbs.Root(), arguments, environment);
      EXPECT_EQ(run.exitCode, 5) << run.output;
      EXPECT_NE(run.output.find(c.report), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("enter your name"), std::string::npos) << run.output;
      const std::string log = ReadBytes(bbs.Root() / "door.log");
      const std::string reason = std::string(c.report).substr(0, std::string(c.report).find(" ("));
      EXPECT_NE(log.find("end: " + reason + ", exit code 5"), std::string::npos) << log;
    }
  }
}

// STAKKA.DAT that the door may not write: a read-only file system where the
// test may mount one (root writes a read-only file), else the file's mode.
void MakeScoresReadOnly(const TempBbs& bbs) {
  if (geteuid() != 0) {
    std::filesystem::permissions(ScoresPath(bbs), std::filesystem::perms::owner_read);
    return;
  }
  const std::string scores = ReadBytes(ScoresPath(bbs));
  static std::unique_ptr<testing_support::SmallTmpfs> data;
  data = std::make_unique<testing_support::SmallTmpfs>(ScoresPath(bbs).parent_path());
  if (!data->Mounted()) GTEST_SKIP() << "no tmpfs: " << data->Error();
  WriteBytes(ScoresPath(bbs), scores);
  data->MakeReadOnly();
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, CheckTest,
    ::testing::Values(
        CheckCase{"AllWell", nullptr, "DOOR_COM1=LINE", "STAKKA.DAT: ", 0},
        CheckCase{"TheLine", nullptr, "DOOR_COM1=LINE", "line: COM1, DOOR_COM1=fd:", 0},
        CheckCase{"TheCaller", nullptr, "DOOR_COM1=LINE", "caller: Night Owl, 59 minutes left", 0},
        // Text from outside reaches the sysop's terminal with its control
        // characters shown as "?".
        CheckCase{"ACallerOfEscapeSequences",
                  [](const TempBbs& b) {
                    std::string doorSys = testing_support::kCallerDoorSys;
                    doorSys.replace(doorSys.find("Night Owl"), 9, "Owl\x1b]2;owned\x07\x1b[2J");
                    b.WriteDoorSys(doorSys);
                  },
                  "DOOR_COM1=LINE", "caller: Owl?]2;owned??[2J, 59 minutes left", 0},
        CheckCase{"ADropPathOfEscapeSequences",
                  [](const TempBbs& b) { Config(b, "3\r\nNODE\x1b[2J1\r\nMarta\r\nBBS\r\nDATA\r\n"); }, "",
                  "NODE?[2J1/DOOR.SYS; check line 2", 4},
        CheckCase{"ConfigMissing", [](const TempBbs& b) { std::filesystem::remove(b.Root() / "SKORPAD.CFG"); }, "",
                  "SKORPAD.CFG not found; start the door in the directory that holds SKORPAD.CFG", 1},
        CheckCase{"ConfigShort", [](const TempBbs& b) { Config(b, "3\r\nNODE1\r\nMarta\r\n"); }, "",
                  "shorter than four lines", 2},
        CheckCase{"InvalidType", [](const TempBbs& b) { Config(b, "7" + kDoorLines.substr(1) + "DATA\r\n"); }, "",
                  "invalid drop file type on line 1 of SKORPAD.CFG; put 1, 2, 3 or 4 on line 1", 2},
        CheckCase{"NoDataPath", [](const TempBbs& b) { Config(b, kDoorLines); }, "DOOR_COM1=LINE",
                  "STAKKA.DAT: no Zandrell data path (line 5) in SKORPAD.CFG; add the fifth line", 2},
        CheckCase{"DropFileMissing", [](const TempBbs& b) { std::filesystem::remove(b.Root() / "NODE1" / "DOOR.SYS"); },
                  "", "drop file not found: NODE1/DOOR.SYS; check line 2 or /P", 4},
        CheckCase{"ClosedDescriptor", nullptr, "DOOR_COM1=fd:200", "descriptor 200, not open", 5},
        CheckCase{"MissingDevice", nullptr, "DOOR_COM1=/nonexistent/tty", "a device that cannot be found", 5},
        CheckCase{"RegularFile", nullptr, "DOOR_COM1=SKORPAD.CFG", "not a terminal device", 5},
        CheckCase{"ScoresMissing", [](const TempBbs& b) { std::filesystem::remove(ScoresPath(b)); }, "DOOR_COM1=LINE",
                  "STAKKA.DAT not found: DATA/STAKKA.DAT; check the fifth line", 3},
        CheckCase{"ScoresReadOnly", MakeScoresReadOnly, "DOOR_COM1=LINE", "STAKKA.DAT cannot be written", 3},
        CheckCase{"ScoresOfAPartialRecord",
                  [](const TempBbs& b) { WriteBytes(ScoresPath(b), testing_support::NumberedScoreFile(3) + "xx"); },
                  "DOOR_COM1=LINE", "not a multiple of 44 bytes", 100},
        CheckCase{"MinimumSecurityPassed", nullptr, "DOOR_COM1=LINE DOOR_MIN_SECURITY=100",
                  "security: DOOR_MIN_SECURITY=100, the caller's level 100: the caller may use the door", 0},
        CheckCase{"MinimumSecurityTurnsAway", nullptr, "DOOR_COM1=LINE DOOR_MIN_SECURITY=101",
                  "security: DOOR_MIN_SECURITY=101, the caller's level 100: below it, the door would turn the caller "
                  "away (exit code 0)",
                  0},
        CheckCase{"MinimumSecurityNoLevel", nullptr, "DOOR_COM1=LINE DOOR_MIN_SECURITY=high",
                  "security: DOOR_MIN_SECURITY=high: unknown DOOR_MIN_SECURITY value high; set DOOR_MIN_SECURITY to "
                  "a security level from 0 to 65535, or leave it unset (exit code 5)",
                  5},
        CheckCase{"MinimumSecurityNoLevelBeforeTheDropFile",
                  [](const TempBbs& b) { std::filesystem::remove(b.Root() / "NODE1" / "DOOR.SYS"); },
                  "DOOR_MIN_SECURITY=\x1b[2J", "security: DOOR_MIN_SECURITY=?[2J: unknown DOOR_MIN_SECURITY value ?[2J",
                  5},
        CheckCase{"LogInNoDirectory", nullptr, "DOOR_COM1=LINE DOOR_LOG=/no-such-dir/door.log",
                  "log: /no-such-dir/door.log (DOOR_LOG=/no-such-dir/door.log), cannot be written (No such file or "
                  "directory): the door runs without its log",
                  0, true},
        CheckCase{"LogOff", nullptr, "DOOR_COM1=LINE DOOR_LOG=", "log: none (DOOR_LOG is empty)", 0},
        CheckCase{"LogUnwritable",
                  [](const TempBbs& b) {
                    WriteBytes(b.Root() / "door.log", "");
                    std::filesystem::permissions(b.Root() / "door.log", std::filesystem::perms::owner_read);
                  },
                  "DOOR_COM1=LINE DOOR_LOG=door.log",
                  "door.log (DOOR_LOG=door.log), cannot be written (Permission denied)", 0, true, true},
        // Settings of named values: what they give, and where they come from;
        // an unknown value ends the run with the line's exit code.
        CheckCase{"CharsetUnset", nullptr, "DOOR_COM1=LINE", "character set: cp437 (DOOR_CHARSET unset)", 0},
        CheckCase{"CharsetUtf8", nullptr, "DOOR_COM1=LINE DOOR_CHARSET=UTF-8",
                  "character set: utf8 (DOOR_CHARSET=UTF-8)", 0},
        CheckCase{"CharsetUnknown", nullptr, "DOOR_COM1=LINE DOOR_CHARSET=latin1",
                  "character set: DOOR_CHARSET=latin1: unknown DOOR_CHARSET value latin1; set DOOR_CHARSET to cp437 or "
                  "utf8, or leave it unset (exit code 5)",
                  5},
        CheckCase{"DelBackspace", nullptr, "DOOR_COM1=LINE DOOR_DEL=backspace", "DEL: backspace (DOOR_DEL=backspace)",
                  0},
        CheckCase{"DelUnknown", nullptr, "DOOR_COM1=LINE DOOR_DEL=rubout",
                  "DEL: DOOR_DEL=rubout: unknown DOOR_DEL value rubout; set DOOR_DEL to auto, delete or backspace, or "
                  "leave it unset (exit code 5)",
                  5},
        // The console socket's directory: a run without one goes on.
        CheckCase{"ConsoleHere", nullptr, "-u DOOR_CONSOLE DOOR_COM1=LINE", "(DOOR_CONSOLE unset), mode ", 0},
        CheckCase{"ConsoleOff", nullptr, "DOOR_COM1=LINE DOOR_CONSOLE=", "console: none (DOOR_CONSOLE is empty)", 0},
        CheckCase{"ConsoleMissing", nullptr, "DOOR_COM1=LINE DOOR_CONSOLE=/nonexistent",
                  "console: /nonexistent (DOOR_CONSOLE=/nonexistent), cannot be found: No such file or directory: the "
                  "door runs without its console socket",
                  0, true},
        CheckCase{"ConsoleIsAFile", nullptr, "DOOR_COM1=LINE DOOR_CONSOLE=SKORPAD.CFG",
                  "SKORPAD.CFG (DOOR_CONSOLE=SKORPAD.CFG), not a directory", 0, true},
        CheckCase{"ConsoleUnwritable",
                  [](const TempBbs& b) {
                    std::filesystem::create_directory(b.Root() / "run");
                    std::filesystem::permissions(b.Root() / "run", std::filesystem::perms::owner_all |
                                                                       std::filesystem::perms::others_read |
                                                                       std::filesystem::perms::others_exec);
                  },
                  "DOOR_COM1=LINE DOOR_CONSOLE=run", "run (DOOR_CONSOLE=run), mode 0705, group ", 0, true, true},
        // STAKKA.DAT: reading told from writing.
        CheckCase{"ScoresWriteOnly", [](const TempBbs& b) { SetScoresMode(b, std::filesystem::perms::others_write); },
                  "DOOR_COM1=LINE", "STAKKA.DAT cannot be read: Permission denied", 3, false, true},
        CheckCase{"ScoresOutOfReach", [](const TempBbs& b) { SetScoresMode(b, std::filesystem::perms::none); },
                  "DOOR_COM1=LINE", "STAKKA.DAT cannot be read or written: Permission denied", 3, false, true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
