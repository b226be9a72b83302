// The scores from the shell on the built program, as a script or a timed
// event runs it: listings that read back as they were, bad values that
// change nothing, the reset's question, the bulletin as a terminal shows it,
// and the door log's lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/editor_picture.h"
#include "support/file_bytes.h"
#include "support/score_records.h"
#include "support/shell_run.h"
#include "support/small_tmpfs.h"

namespace {

using namespace testing_support;
using testing_support::RunSkorpad;
using testing_support::ShellRun;

// Numbered records, with the fields at their extremes in the first three:
// a 36-character name with code page 437 letters, the lowest score, the
// highest level, lines and score.
std::string ExtremeScoreFile(int records) {
  // Records 4 and up stay plain numbered ones, so an ordinary record sits beside the odd ones in
  // the same listing.
  std::string bytes = NumberedScoreFile(records);
  // The name holds double quotes and a comma, which a CSV or JSON listing has to quote or escape,
  // and two bytes outside ASCII.
  bytes = WithRecordEdited(bytes, 1,
                           [](ScoreFields& f) { f.name = "Z\x89l \x84 \"quoted\", comma" + std::string(13, 'x'); });
  // The lowest 32-bit score has no positive counterpart in 32 bits, so reading the digits first
  // and negating afterwards would overflow.
  bytes = WithRecordEdited(bytes, 2, [](ScoreFields& f) { f.score = std::numeric_limits<std::int32_t>::min(); });
  return WithRecordEdited(bytes, 3, [](ScoreFields& f) {
    f.level = 255;
    f.lines = 65535;
    f.score = std::numeric_limits<std::int32_t>::max();
  });
}

// Splits a score file into decoded records, so that tests compare field values and a failure names
// records instead of raw bytes. An incomplete record at the end is left out, and an empty file
// gives an empty list.
std::vector<ScoreFields> AllFields(const std::string& file) {
  std::vector<ScoreFields> fields;
  for (std::size_t n = 1; n * kScoreRecordSize <= file.size(); ++n)
    fields.push_back(FieldsOf(RecordOf(file, static_cast<int>(n))));
  return fields;
}

// Each test gets a fixture of its own, and with it a fresh BBS directory. A failed assertion in
// SetUp keeps the test body from running. Log() reads the whole door log, so after several runs it
// holds the lines of all of them.
class ShellScoresTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bbs.Ready()); }

  ShellRun Run(const std::vector<std::string>& arguments) const { return RunSkorpad(bbs.Root(), arguments); }
  std::string Log() const { return ReadBytes(bbs.Root() / "SKORPAD.LOG"); }

  TempBbs bbs;
};

// The parameter is the word put after --format=, and also the test's name.
class RoundTripTest : public ShellScoresTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RoundTripTest, AListingImportedAfterAResetGivesEveryRecordBack) {
  ASSERT_EQ(ExtremeScoreFile(30).substr(1, 36).size(), 36U);
  // Thirty records are more than the 28 a reset blanks, so records 29 and 30 have to come through
  // the round trip as well.
  bbs.WriteScores(ExtremeScoreFile(30));
  const ShellRun listing = Run({"--scores", std::string("--format=") + GetParam()});
  ASSERT_EQ(listing.exitCode, 0) << listing.errors;
  WriteBytes(bbs.Root() / "scores.list", listing.output);
  ASSERT_EQ(Run({"--reset", "--yes"}).exitCode, 0);
  // Guards the comparison below: if the reset had left the scores alone, an import that did
  // nothing would pass too.
  ASSERT_NE(AllFields(bbs.ScoreBytes()), AllFields(ExtremeScoreFile(30)));
  const ShellRun import = Run({"--import", "scores.list"});
  ASSERT_EQ(import.exitCode, 0) << import.errors;
  EXPECT_EQ(AllFields(bbs.ScoreBytes()), AllFields(ExtremeScoreFile(30)));
  // The same listing taken again must match byte for byte, which also catches a difference in the
  // text that decoding the fields would hide.
  EXPECT_EQ(Run({"--scores", std::string("--format=") + GetParam()}).output, listing.output);
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTripTest, ::testing::Values("csv", "json"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

// A bad value anywhere: exit code 2, the fault on standard error, the file
// as it was to the byte, and no line in the door log.
struct BadInputCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::string> arguments;
  std::string importText;  // written to bad.input when not empty
  // A part of the message is enough, as it is searched for in standard error.
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInputCase. Failures then show the case's name.
void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

class BadInputTest : public ShellScoresTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, NamesWhatIsWrongAndWritesNothing) {
  const BadInputCase& c = GetParam();
  // Twenty-eight records make 29 the first number past the end, which the PastTheEnd case relies
  // on.
  bbs.WriteScores(NumberedScoreFile(28));
  if (!c.importText.empty()) WriteBytes(bbs.Root() / "bad.input", c.importText);
  const ShellRun run = Run(c.arguments);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  // Standard output stays empty, so a script that captures it never takes an error text for data.
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(bbs.ScoreBytes(), NumberedScoreFile(28));
  EXPECT_FALSE(std::filesystem::exists(bbs.Root() / "SKORPAD.LOG")) << Log();
}

const std::string kImport = "--import";
const std::string kCsvHeader = "record,name,level,lines,score\n";

// Two cases put a good value before the bad one: name=Fine before level=256, and record 1 before
// record 2 with score x. They fail if values are stored as they are read instead of after all are
// checked. Record 30 alone is refused because it would leave a gap at 29 in a file of 28; together
// with 29 it is accepted, as a later test shows. The name that has no code page 437 form is the
// euro sign in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(
        BadInputCase{
            "Level", {"--set", "3", "name=Fine", "level=256"}, "", "--set 3: level: 256 is out of range (0 to 255)"},
        BadInputCase{"Lines", {"--set", "3", "lines=65536"}, "", "lines: 65536 is out of range (0 to 65535)"},
        BadInputCase{"Score", {"--set", "3", "score=-2147483649"}, "", "score: -2147483649 is out of range"},
        BadInputCase{"NameLength", {"--set", "3", "name=" + std::string(37, 'n')}, "", "at most 36"},
        BadInputCase{"UnknownField", {"--set", "3", "colour=2"}, "", "unknown field \"colour\""},
        BadInputCase{
            "PastTheEnd", {"--blank", "29"}, "", "--blank 29: record: 29 is past the end: STAKKA.DAT has 28 records"},
        BadInputCase{"NoCodePage437", {"--set", "3", "name=\xE2\x82\xAC"}, "", "U+20AC has no code page 437 form"},
        BadInputCase{"ImportAfterAGoodRecord",
                     {kImport, "bad.input"},
                     kCsvHeader + "1,A,1,1,1\n2,B,1,1,x\n",
                     "bad.input line 3: score: x is not a whole number"},
        BadInputCase{"ImportPastTheEnd",
                     {kImport, "bad.input"},
                     kCsvHeader + "30,A,1,1,1\n",
                     "line 2: record: 30 is past the end"},
        BadInputCase{"BrokenQuote", {kImport, "bad.input"}, kCsvHeader + "1,\"A,1,1,1\n", "line 2: broken quote"},
        BadInputCase{"ImportAFolder", {kImport, "DATA"}, "", "cannot read DATA: Is a directory"},
        BadInputCase{"JsonNotAnArray",
                     {kImport, "bad.input"},
                     "{\"record\": 1, \"name\": \"A\"}\n",
                     "line 1: not an array of records"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ShellScoresTest, AResetWithoutATerminalNeedsYes) {
  bbs.WriteScores(NumberedScoreFile(10));
  const ShellRun refused = Run({"--reset"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.errors.find("--reset without a terminal to ask on needs --yes; nothing changed"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(bbs.ScoreBytes(), NumberedScoreFile(10));

  ASSERT_EQ(Run({"--reset", "--yes"}).exitCode, 0);
  // The file had 10 records and has 28 afterwards: a reset writes the full set whatever the size
  // before.
  EXPECT_EQ(AllFields(bbs.ScoreBytes()), std::vector<ScoreFields>(28, kBlankFields));
  // The program runs under the test's own user, so getuid() here gives the number in the log line.
  EXPECT_NE(Log().find(" shell (uid " + std::to_string(getuid()) + "): records 1 to 28 reset\n"), std::string::npos)
      << Log();
}

TEST_F(ShellScoresTest, AResetOnATerminalAsksFirst) {
  bbs.WriteScores(NumberedScoreFile(10));
  // A failed ASSERT in here leaves the lambda but not the test, so the checks after each call
  // still run.
  const auto answerWith = [&](const char* answer) {
    testing_support::PtyOptions options;
    options.argv = {SKORPAD_BINARY, "--reset"};
    options.workingDirectory = bbs.Root().string();
    testing_support::PtyProcess terminal(options);
    // The answer is sent once the question is on the terminal, so the test also proves that the
    // question comes before any change.
    ASSERT_TRUE(terminal.ReadUntilText("Are you sure? [y/N] ", testing_support::kTimeoutMs)) << terminal.Output();
    terminal.Write(answer);
    const testing_support::ProcessEnd end = terminal.Wait(testing_support::kTimeoutMs);
    // Declining is no error: both answers end with exit code 0.
    EXPECT_EQ(end.exitCode, 0);
  };
  // The refusal goes first, while the numbered records are still there to be compared; after the
  // reset they are gone.
  answerWith("n\r");
  EXPECT_EQ(bbs.ScoreBytes(), NumberedScoreFile(10)) << "no changes nothing";
  answerWith("y\r");
  EXPECT_EQ(AllFields(bbs.ScoreBytes()), std::vector<ScoreFields>(28, kBlankFields)) << "yes resets";
}

TEST_F(ShellScoresTest, EachChangeIsLoggedAsTheEditorLogsIt) {
  bbs.WriteScores(NumberedScoreFile(5));
  ASSERT_EQ(Run({"--blank", "3"}).exitCode, 0);
  // The name is given in UTF-8 and expected in UTF-8 in the log, although the file keeps it in
  // code page 437.
  ASSERT_EQ(Run({"--set", "2", "score=-5", "name=Zo\xC3\xAB"}).exitCode, 0);
  const std::string who = " shell (uid " + std::to_string(getuid()) + "): ";
  for (const std::string& line :
       {who + "record 3 deleted (was \"Player 3\", level 3, lines 30, score 3000)",
        who + "record 2 name: \"Player 2\" -> \"Zo\xC3\xAB\"", who + "record 2 score: 2000 -> -5"})
    EXPECT_NE(Log().find(line + "\n"), std::string::npos) << line << "\n" << Log();
  EXPECT_EQ(Log().find("level: 2 ->"), std::string::npos) << "unchanged fields are not logged";
}

// Records that continue the file are added, blank but for the fields the
// import gives; an import of fewer records leaves the rest where they are.
TEST_F(ShellScoresTest, AnImportPastTheEndGrowsTheFileAndNeverShrinksIt) {
  bbs.WriteScores(NumberedScoreFile(28));
  // Record 30 comes before 29 on purpose: what counts is that the two together continue the file
  // without a gap, not their order in the import.
  WriteBytes(bbs.Root() / "more.csv", "record,score\n30,7\n29,5\n");
  ASSERT_EQ(Run({"--import", "more.csv"}).exitCode, 0);
  std::vector<ScoreFields> expected;
  for (int n = 1; n <= 28; ++n) expected.push_back(NumberedFields(n));
  // Record 29 gets 5 and record 30 gets 7, by number and not by place in the import. Level and
  // lines are not in the header and stay 0.
  expected.push_back({.name = "---", .score = 5});
  expected.push_back({.name = "---", .score = 7});
  EXPECT_EQ(AllFields(bbs.ScoreBytes()), expected);
  EXPECT_NE(Log().find("): records 29 to 30 added\n"), std::string::npos) << Log();

  WriteBytes(bbs.Root() / "one.json", R"([{"record": 1, "name": "One"}])");
  ASSERT_EQ(Run({"--import", "one.json"}).exitCode, 0);
  // The JSON record gives a name alone, so level, lines and score of record 1 must survive, as
  // must the 29 records after it.
  expected.front().name = "One";
  EXPECT_EQ(AllFields(bbs.ScoreBytes()), expected);
  EXPECT_NE(Log().find("): end: 1 record imported from the shell, exit code 0\n"), std::string::npos) << Log();
}

// A listing only reads: STAKKA.DAT on a file system mounted read-only (or
// one its user may not write) is listed, and a write to it is refused at
// once, as the door refuses it.
TEST_F(ShellScoresTest, AListingNeedsNoWriteAccess) {
  std::filesystem::remove(ScoresPath(bbs));
  // The mount covers the data directory, so the scores are written after it; written before, they
  // would be hidden beneath. A read-only mount also refuses root, whom file permission bits would
  // not stop.
  SmallTmpfs tmpfs(ScoresPath(bbs).parent_path());
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (" << tmpfs.Error() << "): needs root";
  bbs.WriteScores(NumberedScoreFile(2));
  ASSERT_TRUE(tmpfs.MakeReadOnly());
  const ShellRun listing = Run({"--scores", "--format=csv"});
  EXPECT_EQ(listing.exitCode, 0) << listing.errors;
  // The CSV lines end in CR LF on every system.
  EXPECT_EQ(listing.output, "record,name,level,lines,score\r\n1,Player 1,1,10,1000\r\n2,Player 2,2,20,2000\r\n");
  const ShellRun set = Run({"--set", "1", "score=5"});
  EXPECT_EQ(set.exitCode, 3);
  EXPECT_NE(set.errors.find("STAKKA.DAT cannot be written: Read-only file system"), std::string::npos) << set.errors;
  EXPECT_EQ(bbs.ScoreBytes(), NumberedScoreFile(2));
}

// A listing that a full disk cuts short ends in the I/O error stop, so that
// the crontab's `--scores > copy && --reset --yes` keeps the scores.
TEST_F(ShellScoresTest, AListingThatCannotBeWrittenIsNoSuccess) {
  bbs.WriteScores(NumberedScoreFile(28));
  const std::string errors = (bbs.Root() / "errors.txt").string();
  // Writes to /dev/full fail with ENOSPC, which is 28 on Linux and has nothing to do with the 28
  // records. The && must then skip the reset, and the shell hands on the listing's exit code. The
  // single quotes keep a path with spaces in one piece.
  const std::string command = "cd '" + bbs.Root().string() +
                              "' && '" SKORPAD_BINARY "' --scores --format=csv >/dev/full 2>'" + errors +
                              "' && '" SKORPAD_BINARY "' --reset --yes";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, and WEXITSTATUS means something only if the shell ended by
  // itself.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 28);
  EXPECT_EQ(ReadBytes(errors), "Runtime error 028 at WriteListing.\n");
  EXPECT_EQ(bbs.ScoreBytes(), NumberedScoreFile(28));
}

TEST_F(ShellScoresTest, TheDataDirectoryCanBeGivenInsteadOfSkorpadCfg) {
  bbs.WriteScores(NumberedScoreFile(3));
  // With the configuration gone, --data is what leads the next listing to the scores. The path is
  // relative to the directory the program runs in.
  std::filesystem::remove(bbs.Root() / "SKORPAD.CFG");
  EXPECT_EQ(Run({"--scores"}).exitCode, 1) << "a missing SKORPAD.CFG, as for the door";
  const ShellRun listing = Run({"--scores", "--format=csv", "--data", "DATA"});
  EXPECT_EQ(listing.exitCode, 0) << listing.errors;
  EXPECT_EQ(
      listing.output,
      "record,name,level,lines,score\r\n1,Player 1,1,10,1000\r\n2,Player 2,2,20,2000\r\n3,Player 3,3,30,3000\r\n");
  EXPECT_EQ(Run({"--scores", "--data", "NODE1"}).exitCode, 3) << "no STAKKA.DAT there";
}

// Scores in a mixed order, so that the best are not the first records.
std::string MixedScoreFile() {
  std::string bytes = NumberedScoreFile(28);
  // Since 7919 shares no factor with 1000, the 28 scores all differ and a top list has no ties.
  // Record 1 gets 919, record 2 gets 838 and record 13 gets 947.
  for (int n = 1; n <= 28; ++n)
    bytes = WithRecordEdited(bytes, n, [n](ScoreFields& f) { f.score = (n * 7919) % 1000; });
  return bytes;
}

// The record numbers of the five best scores of MixedScoreFile, highest
// first.
std::vector<int> FiveBest() {
  std::vector<int> numbers;
  for (int n = 1; n <= 28; ++n) numbers.push_back(n);
  // Sorts by the same formula as MixedScoreFile, so the two must change together. The result is
  // 25, 13, 1, 26, 14, with scores 975, 947, 919, 894 and 866.
  std::stable_sort(numbers.begin(), numbers.end(), [](int a, int b) { return (a * 7919) % 1000 > (b * 7919) % 1000; });
  numbers.resize(5);
  return numbers;
}

TEST_F(ShellScoresTest, TopFiveListsTheFiveBestHighestFirst) {
  bbs.WriteScores(MixedScoreFile());
  const ShellRun listing = Run({"--scores", "--format=csv", "--top", "5"});
  ASSERT_EQ(listing.exitCode, 0) << listing.errors;
  std::string expected = "record,name,level,lines,score\r\n";
  // A record keeps its own number in the top list instead of a rank. The first line expected is
  // 25,Player 25,25,250,975.
  for (const int n : FiveBest())
    expected += std::to_string(n) + ",Player " + std::to_string(n) + "," + std::to_string(n) + "," +
                std::to_string(10 * n) + "," + std::to_string((n * 7919) % 1000) + "\r\n";
  EXPECT_EQ(listing.output, expected);
  EXPECT_EQ(bbs.ScoreBytes(), MixedScoreFile()) << "the file itself is never re-sorted";
}

TEST_F(ShellScoresTest, TheBulletinShowsTheTopListInTheEditorsFrame) {
  bbs.WriteScores(MixedScoreFile());
  const ShellRun bulletin = Run({"--scores", "--format=ans", "--top", "5"});
  ASSERT_EQ(bulletin.exitCode, 0) << bulletin.errors;
  // Two emulated screens, one fed the bulletin and one the editor's template, are compared cell by
  // cell. Different escape sequences that draw the same picture therefore pass.
  testing_support::VtermScreen shown;
  shown.FeedCp437(bulletin.output);
  testing_support::VtermScreen editor;
  editor.FeedCp437(testing_support::EditorTemplateBytes());
  // The title row and the frame's ends as the editor draws them, colours
  // and all; the bottom frame as the editor's help line frame.
  auto sameCells = [&](int row, int editorRow, int from, int to) {
    for (int column = from; column <= to; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      EXPECT_EQ(shown.Cp437At(column, row), editor.Cp437At(column, editorRow));
      EXPECT_EQ(shown.ForegroundAt(column, row), editor.ForegroundAt(column, editorRow));
    }
  };
  sameCells(1, 1, 1, 79);
  // The middle of row 2 is left out, as the bulletin has its own title there, checked further
  // down.
  sameCells(2, 2, 1, 12);
  sameCells(2, 2, 68, 78);
  // Four rows stand above the list, the five records take rows 5 to 9, and row 10 is empty, which
  // puts the frame on row 11. Another --top value moves it.
  const int bottom = 4 + 5 + 2;
  sameCells(bottom, 11, 1, 3);
  sameCells(bottom, 11, 77, 79);
  EXPECT_NE(shown.RowText(2).find("High Scores"), std::string::npos) << shown.RowText(2);
  int row = 5;
  for (const int n : FiveBest()) {
    // The space after the number matters: without it, "Player 1" would also be found in the rows
    // of Player 13 and Player 14.
    EXPECT_NE(shown.RowText(row).find("Player " + std::to_string(n) + " "), std::string::npos) << shown.RowText(row);
    EXPECT_NE(shown.RowText(row).find(" " + std::to_string((n * 7919) % 1000)), std::string::npos);
    ++row;
  }
  EXPECT_EQ(shown.RowText(row), "") << "five records, then the frame";
  EXPECT_NE(shown.RowText(bottom).find("the best 5 of 28 records"), std::string::npos) << shown.RowText(bottom);
}

}  // namespace
