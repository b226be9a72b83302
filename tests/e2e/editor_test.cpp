// The built editor as sysop and caller meet it: the sample BBS copied into a
// temporary directory, the local console on one pseudo-terminal and, for a
// remote run, the caller on the master side of another pseudo-terminal that
// the door opens as COM1. What either side sees is rendered by libvterm.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "support/bbs_session.h"
#include "support/case_name.h"
#include "support/editor_picture.h"
#include "support/score_records.h"

namespace {

using namespace testing_support::typed;

using testing_support::CallerLine;
using testing_support::DoorRun;
using testing_support::EditorTemplateBytes;
using testing_support::RecordPanelBytes;
using testing_support::ScoreFields;
using testing_support::TempBbs;
using testing_support::VtermScreen;

const std::string kTitle = "Zandrell v1.00a26 Stakka Editor";

std::string Repeat(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

// The panel for the sample's first record, ending with the cursor at the
// command position.
std::string FirstPanelBytes() {
  return RecordPanelBytes(1, 28, {.name = "Night Owl", .level = 23, .lines = 412, .score = 1984520});
}

class EditorEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bbs.Ready());
    bbs.WriteDoorSys(testing_support::kCallerDoorSys);
    sample = bbs.ScoreBytes();
    ASSERT_EQ(sample.size(), testing_support::ScoreFileSize(28));
  }

  // The sample file with the fields of record n (from 1) changed by the edit.
  std::string SampleWith(int record, const std::function<void(ScoreFields&)>& edit) const {
    return testing_support::WithRecordEdited(sample, record, edit);
  }

  // A run for the caller, or a local one without.
  std::unique_ptr<DoorRun> Start(CallerLine* line) {
    auto run = std::make_unique<DoorRun>(bbs, line);
    EXPECT_TRUE(run->Started());
    return run;
  }

  static void ExpectSameScreens(const DoorRun& run) { EXPECT_EQ(run.ScreenDifferences(), ""); }

  TempBbs bbs;
  std::string sample;
};

TEST_F(EditorEndToEndTest, CallerReceivesTheTemplateAndPanelAndSeesTheLocalScreen) {
  CallerLine line;
  ASSERT_TRUE(line.Open());
  auto run = Start(&line);
  const std::string expected = EditorTemplateBytes() + FirstPanelBytes();
  ASSERT_TRUE(run->Pump([&] { return line.Received().size() >= expected.size(); }));
  EXPECT_EQ(line.Received(), expected);
  ASSERT_TRUE(run->Pump([&] { return run->LocalRow(4).find("1 of 28") != std::string::npos; }));
  ExpectSameScreens(*run);
  const auto caller = run->CallerScreen();
  EXPECT_EQ(caller->CursorColumn(), 22);
  EXPECT_EQ(caller->CursorRow(), 2);
  // The status bar is the sysop's alone.
  EXPECT_NE(run->LocalRow(25).find("Night Owl"), std::string::npos);
  EXPECT_EQ(caller->RowText(25), "");

  ASSERT_TRUE(line.Type("\x1b"));
  const auto end = run->Wait();
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(bbs.ScoreBytes(), sample);
}

TEST_F(EditorEndToEndTest, CallerSessionChangesTheFileAndBothScreensAgree) {
  CallerLine line;
  ASSERT_TRUE(line.Open());
  auto run = Start(&line);
  ASSERT_TRUE(run->Pump([&] { return line.Received().ends_with(FirstPanelBytes()); }));
  // Record 2: lines 77. Record 3: deleted. Record 28: a long name, then a
  // short one. Then the jump back to 2.
  ASSERT_TRUE(line.Type("]b" + kClearField + "77\r]*/" + kClearField + "28\ra" + kClearField +
                        "ABCDEFGHIJKLMNOPQRST\rA" + kClearField + "Al\r"));
  ASSERT_TRUE(
      run->Pump([&] { return run->CallerScreen()->RowText(5).starts_with("[A] User Name" + Repeat(' ', 2) + "Al "); }));
  ASSERT_TRUE(run->Pump([&] { return run->LocalRow(5).find("Al ") != std::string::npos; }));
  ExpectSameScreens(*run);
  EXPECT_EQ(run->CallerScreen()->RowText(5),
            "[A] User Name  Al" + Repeat(' ', 18) + "[[] Previous" + Repeat(' ', 7) + "[]] Next");

  ASSERT_TRUE(line.Type("\x1b"));
  const auto end = run->Wait();
  EXPECT_EQ(end.exitCode, 0);
  std::string expected = SampleWith(2, [](ScoreFields& f) { f.lines = 77; });
  expected = testing_support::WithRecordEdited(expected, 3, [](ScoreFields& f) { f = testing_support::kBlankFields; });
  // The short name over the long one: the name field keeps the rest.
  expected = testing_support::WithRecordEdited(expected, 28, [](ScoreFields& f) { f.name = "ABCDEFGHIJKLMNOPQRST"; });
  expected = testing_support::WithRecordEdited(expected, 28, [](ScoreFields& f) { f.name = "Al"; });
  EXPECT_EQ(bbs.ScoreBytes(), expected);
}

TEST_F(EditorEndToEndTest, AnEditIsInTheFileWhenTheCallerHangsUp) {
  CallerLine line;
  ASSERT_TRUE(line.Open());
  auto run = Start(&line);
  ASSERT_TRUE(run->Pump([&] { return line.Received().ends_with(FirstPanelBytes()); }));
  ASSERT_TRUE(line.Type("B" + kClearField + "123\r"));
  ASSERT_TRUE(run->Pump([&] {
    return line.Received().ends_with("\x1b[2;22H") && line.Received().find("\x1b[6;16H123 ") != std::string::npos;
  }));
  line.HangUp();
  const auto end = run->Wait();
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 10);
  EXPECT_EQ(bbs.ScoreBytes(), SampleWith(1, [](ScoreFields& f) { f.lines = 123; }));
}

TEST_F(EditorEndToEndTest, LocalRunLogsInShowsTheStatusBarAndRestoresTheTerminal) {
  auto run = Start(nullptr);
  ASSERT_TRUE(run->Pump([&] { return run->LocalRow(5).starts_with("enter your name"); }));
  run->Sysop().Write("Tester\r");
  ASSERT_TRUE(run->Pump([&] { return run->LocalRow(4).find("1 of 28") != std::string::npos; }));
  const auto screen = run->LocalScreen();
  EXPECT_NE(screen->RowText(1).find(kTitle), std::string::npos);
  EXPECT_NE(screen->RowText(25).find("Tester"), std::string::npos);
  EXPECT_NE(screen->RowText(25).find("Zandrell Stakka Editor"), std::string::npos);
  EXPECT_EQ(screen->CursorColumn(), 22);
  EXPECT_EQ(screen->CursorRow(), 2);

  run->Sysop().Write("]");
  ASSERT_TRUE(run->Pump([&] { return run->LocalRow(4).find("2 of 28") != std::string::npos; }));
  run->Sysop().Write("\x1b");
  const auto end = run->Wait();
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  const termios modes = run->Sysop().Modes();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_EQ(bbs.ScoreBytes(), sample);
}

// The field rule: a field edit stores nothing when the sysop changed
// nothing of what the field showed, so a name longer than its field and
// every score keep all their bytes; a changed text is stored. Each case
// starts at record 1 of a file of three and types its keys; the file after
// the quit is the original with the case's record changed by its edit.
struct FieldRuleCase {
  const char* name;
  std::string keys;
  int record = 1;
  std::function<void(ScoreFields&)> edit;  // none: the file stays as it was
};

void PrintTo(const FieldRuleCase& c, std::ostream* out) { *out << c.name; }

// A field only looked at: the file stays as it was.
FieldRuleCase LookedAt(const char* name, const std::string& keys) { return {name, keys, 1, nullptr}; }

const std::string kThirtyCharacters = "Abcdefghijklmnopqrstuvwxyz0123";

std::string FieldRuleScores() {
  return testing_support::RecordBytes(
             {.name = kThirtyCharacters, .level = 9, .lines = 321, .score = 12345678, .filler = 'x'}) +
         testing_support::RecordBytes({.name = "Lowest", .score = std::numeric_limits<std::int32_t>::min()}) +
         testing_support::RecordBytes({.name = "Highest", .score = std::numeric_limits<std::int32_t>::max()});
}

class FieldRuleTest : public ::testing::TestWithParam<FieldRuleCase> {};

TEST_P(FieldRuleTest, StoresOnlyAChangedText) {
  const FieldRuleCase& c = GetParam();
  TempBbs bbs;
  ASSERT_TRUE(bbs.Ready());
  bbs.WriteDoorSys(testing_support::kCallerDoorSys);
  const std::string scores = FieldRuleScores();
  bbs.WriteScores(scores);
  CallerLine line;
  ASSERT_TRUE(line.Open());
  DoorRun run(bbs, &line);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.Pump([&] { return run.LocalRow(4).find("1 of 3") != std::string::npos; }));
  const std::size_t before = line.Received().size();
  ASSERT_TRUE(line.Type(c.keys));
  // The edit is over once the help line is blanked and the cursor is back
  // at the command prompt.
  ASSERT_TRUE(run.Pump([&] {
    const std::string sent = line.Received().substr(before);
    return sent.find(std::string(72, ' ')) != std::string::npos && sent.ends_with("\x1b[2;22H");
  }));
  ASSERT_TRUE(line.Type("\x1b"));
  EXPECT_EQ(run.Wait().exitCode, 0);
  const std::string expected = c.edit ? testing_support::WithRecordEdited(scores, c.record, c.edit) : scores;
  EXPECT_EQ(bbs.ScoreBytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldRuleTest,
    ::testing::Values(LookedAt("long name Enter", "a\r"), LookedAt("long name ESC", "a\x1b"),
                      LookedAt("eight digits Enter", "d\r"), LookedAt("eight digits ESC", "d\x1b"),
                      LookedAt("lowest score Enter", "]d\r"), LookedAt("lowest score ESC", "]d\x1b"),
                      LookedAt("highest score Enter", "]]d\r"), LookedAt("highest score ESC", "]]d\x1b"),
                      FieldRuleCase{"new ten digit score", "d" + kClearField + "-1987654321\r", 1,
                                    [](ScoreFields& f) { f.score = -1987654321; }},
                      FieldRuleCase{"highest score typed", "]d" + kClearField + "2147483647\r", 2,
                                    [](ScoreFields& f) { f.score = std::numeric_limits<std::int32_t>::max(); }},
                      FieldRuleCase{"changed name is cut to its field", "a\b\r", 1,
                                    [](ScoreFields& f) { f.name = kThirtyCharacters.substr(0, 19); }},
                      FieldRuleCase{"changed score", "d\b\r", 1, [](ScoreFields& f) { f.score = 1234567; }}),
    testing_support::NamedByName{});

}  // namespace
