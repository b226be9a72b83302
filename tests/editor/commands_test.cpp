// The command loop on fixture score files: keys from the local keyboard (or
// the caller), the file's bytes checked afterwards.
#include "editor/commands.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "door/startup.h"
#include "editor/editor_config.h"
#include "editor/editor_screen.h"
#include "editor/score_file.h"
#include "host/os/exit.h"
#include "host/os/record_file.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "support/file_fixture.h"
#include "support/score_records.h"

namespace {

using testing_support::FileTest;

// Marks a normal return from the loop. It is negative so that it can't be confused with the exit
// code 10 that the hang-up tests expect.
constexpr int kReturned = -1;
const std::string kEsc = "\x1b";
const std::string kClearField = "\x19";  // Ctrl-Y empties the line editor's field.

using Score = testing_support::ScoreFields;

const Score kBlank = testing_support::kBlankFields;
// The name bytes beyond the length are filled with a pattern the editor has
// to keep.
constexpr char kNameFiller = '\xA5';

Score Player(int n) { return testing_support::NumberedFields(n); }

// Players(3) gives Player(1), Player(2), Player(3), so the entry at index i belongs to record i +
// 1.
std::vector<Score> Players(int count) {
  std::vector<Score> scores;
  for (int n = 1; n <= count; ++n) scores.push_back(Player(n));
  return scores;
}

// Each test writes a score file, scripts the keys, runs the editor and then checks the file, the
// screen and the editor's state. That state is global and outlives a test, so SetUp and TearDown
// both reset the open file.
class CommandsTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    door::DoorKitInit();
    host::os::RegisterExitHook(nullptr);
    kit::CallerInfo.timeLeftMinutes = 60;
    editor::Editor.scoreFile = host::os::RecordFile{};
    // The editor is given a DOS path, while WriteScores and FileBytes reach the same file as
    // DATA/STAKKA.DAT.
    editor::Editor.dataPath = "C:\\DATA";
    // The caller hangs up once every scripted key has been read.
    fossil.onCall = [this](testing_support::RecordingFossil& f, const auto&) {
      // Both sources have to be empty, or a test that feeds the caller's side would lose the
      // carrier before its keys were read. A script without a final ESC then ends in a ProgramExit
      // with code 10 instead of waiting for another key.
      if (keyboard.keys.empty() && f.incoming.empty()) f.carrier = false;
    };
  }

  void TearDown() override {
    // A run that ended inside a key wait leaves the file open; the fresh
    // state closes it.
    editor::Editor.scoreFile = host::os::RecordFile{};
    FileTest::TearDown();
  }

  void WriteScores(const std::vector<Score>& scores) {
    std::string bytes;
    // The loop variable is a copy, so setting the filler leaves the caller's expected values
    // alone.
    for (Score s : scores) {
      s.filler = kNameFiller;
      bytes += testing_support::RecordBytes(s);
    }
    WriteFile("DATA/STAKKA.DAT", bytes);
  }

  std::string FileBytes() { return ReadFile("DATA/STAKKA.DAT"); }

  std::vector<Score> ReadScores() {
    const std::string bytes = FileBytes();
    std::vector<Score> scores;
    // Record numbers start at 1. The loop goes on while the file is long enough for n whole
    // records, so an empty file gives an empty vector and a partial record at the end is ignored.
    for (int n = 1; testing_support::ScoreFileSize(n) <= bytes.size(); ++n)
      scores.push_back(testing_support::FieldsOf(testing_support::RecordOf(bytes, n)));
    return scores;
  }

  // Counts the records as the start-up does, draws the screen and runs the
  // loop on the keys; kReturned after ESC, else the exit code.
  int Run(const std::string& keys) {
    keyboard.Type(keys);
    return RunQueued();
  }

  // Split from Run for tests that queue function keys or caller bytes themselves, or run the
  // editor a second time. The count comes before the drawing because the panel shows it, as in "1
  // of 5". Other exceptions than ProgramExit pass through and fail the test.
  int RunQueued() {
    try {
      editor::CountScoreRecords();
      editor::DrawEditorScreen();
      editor::RunEditor();
    } catch (const host::os::ProgramExit& e) {
      return e.code;
    }
    return kReturned;
  }

  // Panel values start at column 15, counted from 0. Asking for more columns than the value needs
  // also checks that blanks follow it.
  static std::string PanelText(int row, int width) {
    return ScreenRow(row).substr(15, static_cast<std::size_t>(width));
  }
  static std::string Steps(char key, int count) { return std::string(static_cast<std::size_t>(count), key); }
};

TEST_F(CommandsTest, StartsOnRecordOneAndEscRewritesItUnchanged) {
  WriteScores(Players(5));
  const std::string before = FileBytes();
  EXPECT_EQ(Run("]" + kEsc), kReturned);
  // Comparing raw bytes covers the filler behind each name as well as the fields.
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(editor::Editor.currentNumber, 2);
  EXPECT_EQ(editor::Editor.scoreFile.fd.get(), -1) << "the file is closed after ESC";
  EXPECT_EQ(pc::Screen().cursorColumn, 22);
  EXPECT_EQ(pc::Screen().cursorRow, 2);
}

TEST_F(CommandsTest, StepsStopAtBothEnds) {
  WriteScores(Players(5));
  // The first key tries to step below record 1. Of the seven steps forward, four lead from 1 to 5
  // and the other three have to be ignored.
  EXPECT_EQ(Run("[" + Steps(']', 7) + kEsc), kReturned);
  EXPECT_EQ(editor::Editor.currentNumber, 5);
  EXPECT_EQ(PanelText(4, 10), "5 of 5    ");
  EXPECT_EQ(PanelText(5, 8), "Player 5");
  keyboard.Type(Steps('[', 7) + kEsc);
  EXPECT_EQ(RunQueued(), kReturned);
  EXPECT_EQ(editor::Editor.currentNumber, 1);
  EXPECT_EQ(PanelText(5, 9), "Player 1 ");
}

TEST_F(CommandsTest, JumpAcceptsOneToTheCount) {
  struct Case {
    std::string input;
    int expected;
  };
  // The number is cut to 16 bits before the range check: 65537 - 65536 = 1 and -65535 + 65536 = 1,
  // so both are accepted as record 1. Empty, non-numeric and out-of-range input leaves the editor
  // on record 3.
  const Case cases[] = {{"1", 1},  {"5", 5}, {"4", 4},   {"6", 3},     {"0", 3},
                        {"-2", 3}, {"", 3},  {"abc", 3}, {"65537", 1}, {"-65535", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("jump to \"" + c.input + "\"");
    WriteScores(Players(5));
    // Keys left unread by a failed case would otherwise run at the start of the next one.
    keyboard.keys.clear();
    // Each run starts on record 1, so two steps lead to record 3. Ctrl-Y then removes the number
    // already in the jump field, so that the input stands alone.
    EXPECT_EQ(Run("]]/" + kClearField + c.input + "\r" + kEsc), kReturned);
    EXPECT_EQ(editor::Editor.currentNumber, c.expected);
    EXPECT_EQ(PanelText(5, 9), "Player " + std::to_string(c.expected) + " ");
    EXPECT_EQ(ReadScores(), Players(5));
  }
}

TEST_F(CommandsTest, JumpFieldStartsFromTheCurrentNumber) {
  WriteScores(Players(15));
  // The field holds "1"; the 2 typed after it makes 12.
  EXPECT_EQ(Run("/2\r" + kEsc), kReturned);
  EXPECT_EQ(editor::Editor.currentNumber, 12);
  EXPECT_EQ(ScreenRow(11).substr(3, 72), std::string(72, ' ')) << "the help line is cleared";
}

TEST_F(CommandsTest, FieldEditsFollowTheStorageRules) {
  struct Case {
    std::string keys;
    Score expected;
    int panelRow;
    std::string panel;
  };
  // A Score lists name, level, lines, score, but B edits the lines and C the level, so the keys
  // don't follow the order of the initialisers.
  const Score p1 = Player(1);
  // Lines keep 16 unsigned bits, so -1 becomes 65535. The level keeps 8 bits: 256 becomes 0, 300
  // becomes 300 - 256 = 44 and -1 becomes 255. The score is signed and keeps -5. Text that is no
  // number counts as 0.
  const Case cases[] = {
      {"A" + kClearField + "Night Owl\r", {"Night Owl", p1.level, p1.lines, p1.score}, 5, "Night Owl"},
      {"B" + kClearField + "412\r", {p1.name, p1.level, 412, p1.score}, 6, "412 "},
      {"B" + kClearField + "-1\r", {p1.name, p1.level, 65535, p1.score}, 6, "65535 "},
      {"B" + kClearField + "x\r", {p1.name, p1.level, 0, p1.score}, 6, "0 "},
      {"C" + kClearField + "256\r", {p1.name, 0, p1.lines, p1.score}, 7, "0 "},
      {"C" + kClearField + "300\r", {p1.name, 44, p1.lines, p1.score}, 7, "44 "},
      {"C" + kClearField + "-1\r", {p1.name, 255, p1.lines, p1.score}, 7, "255 "},
      {"D" + kClearField + "-5\r", {p1.name, p1.level, p1.lines, -5}, 8, "-5 "},
      {"D" + kClearField + "1234567\r", {p1.name, p1.level, p1.lines, 1234567}, 8, "1234567 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteScores(Players(3));
    keyboard.keys.clear();
    EXPECT_EQ(Run(c.keys + kEsc), kReturned);
    const std::vector<Score> scores = ReadScores();
    EXPECT_EQ(scores[0], c.expected);
    // The neighbouring record must not be touched by an edit of record 1.
    EXPECT_EQ(scores[1], Player(2));
    EXPECT_EQ(PanelText(c.panelRow, static_cast<int>(c.panel.size())), c.panel);
  }
}

TEST_F(CommandsTest, LowerCaseLettersWorkLikeUpperCase) {
  WriteScores(Players(2));
  EXPECT_EQ(
      Run("a" + kClearField + "Zed\rb" + kClearField + "7\rc" + kClearField + "8\rd" + kClearField + "9\r" + kEsc),
      kReturned);
  EXPECT_EQ(ReadScores()[0], (Score{"Zed", 8, 7, 9}));
}

TEST_F(CommandsTest, FieldsHaveTheirMaximumLengths) {
  WriteScores(Players(2));
  // Characters beyond a field's limit are dropped, and the Enter after them still ends the field.
  // The score text is cut to "-1234567890", which fits in 32 signed bits.
  EXPECT_EQ(Run("A" + kClearField + std::string(25, 'n') + "\rB" + kClearField + "12345678\rC" + kClearField +
                "123456789\rD" + kClearField + "-123456789012\r" + kEsc),
            kReturned);
  // Name 20, lines 6 (123456 -> 57920), level 7 (1234567 -> 135), score 11.
  EXPECT_EQ(ReadScores()[0], (Score{std::string(20, 'n'), 135, 57920, -1234567890}));
}

TEST_F(CommandsTest, EscInAFieldKeepsTheValueAndWritesNothing) {
  WriteScores(Players(2));
  // The first ESC leaves the field and the second leaves the editor.
  EXPECT_EQ(Run("B99" + kEsc + kEsc), kReturned);
  EXPECT_FALSE(editor::Editor.recordChanged);
  EXPECT_EQ(ReadScores(), Players(2));
}

// The longest text each number field takes, left with ESC: the value shown
// again wipes every typed character.
TEST_F(CommandsTest, EscAfterTheLongestEditLeavesNoTypedCharacters) {
  const struct {
    char key;
    int row;
    std::string typed;
    std::string shown;
  } cases[] = {
      {'/', 4, "1234567", "1 of 2"},
      {'B', 6, "123456", "0"},
      {'C', 7, "1234567", "0"},
      {'D', 8, "-2147483648", "0"},
  };
  for (const auto& c : cases) {
    // Blank records make the number fields show a single 0, so a typed character left on the
    // screen can't hide behind a long value.
    WriteScores({kBlank, kBlank});
    EXPECT_EQ(Run(std::string(1, c.key) + kClearField + c.typed + kEsc + kEsc), kReturned);
    // Twelve columns are one more than the longest typed text, the 11 characters of "-2147483648".
    EXPECT_EQ(PanelText(c.row, 12), c.shown + std::string(12 - c.shown.size(), ' ')) << "field " << c.key;
  }
}

// A name in the log is quoted with its quotes and backslashes escaped, so
// that no name can read as two values.
TEST_F(CommandsTest, TheLogQuotesNamesWithTheirQuotesAndBackslashesEscaped) {
  WriteScores(Players(2));
  setenv("DOOR_LOG", PathOf("door.log").c_str(), 1);
  const int result =
      Run("A\x19"
          "a\" -> \"b\\\r" +
          kEsc);
  // The environment belongs to the whole process, so the variable is removed before the checks to
  // keep later tests from logging.
  unsetenv("DOOR_LOG");
  EXPECT_EQ(result, kReturned);
  EXPECT_NE(ReadFile("door.log").find("record 1 name: \"Player 1\" -> \"a\\\" -> \\\"b\\\\\"\n"), std::string::npos)
      << ReadFile("door.log");
}

// A name longer than its field is cut only by an edit that changes what
// the field shows of it.
TEST_F(CommandsTest, LongNameFromTheFileKeptWholeUnlessTheFieldIsChanged) {
  // The name field takes 20 characters, so 16 of these 36 lie beyond what an edit can show.
  const std::string longName(36, 'L');
  WriteScores({{longName, 1, 2, 3}, Player(2)});
  // Stepping to record 2 and back makes the editor leave the record and load it again, which must
  // not shorten the name either.
  EXPECT_EQ(Run("A" + kEsc + "]" + "[" + kEsc), kReturned);
  EXPECT_EQ(ReadScores()[0].name, longName);
  EXPECT_EQ(Run("A\r" + kEsc), kReturned);
  EXPECT_EQ(ReadScores()[0].name, longName);
  // Backspace removes the last of the 20 characters shown. The text now differs, so the 19 left
  // replace the whole name.
  EXPECT_EQ(Run("A\b\r" + kEsc), kReturned);
  EXPECT_EQ(ReadScores()[0].name, std::string(19, 'L'));
}

TEST_F(CommandsTest, DeleteBlanksTheRecordInTheFileAtOnce) {
  WriteScores(Players(3));
  // No ESC follows, so the run ends with the hang-up. The blank record must already be in the file
  // by then.
  EXPECT_EQ(Run("]*"), 10);
  std::vector<Score> expected = Players(3);
  expected[1] = kBlank;
  EXPECT_EQ(ReadScores(), expected);
  EXPECT_EQ(PanelText(5, 9), "---      ");
}

TEST_F(CommandsTest, DeleteThenJumpAndDeleteThenEsc) {
  WriteScores(Players(4));
  // Blanks record 1, jumps to 3 and blanks that. Records 2 and 4 show that the jump didn't carry a
  // write to the wrong place.
  EXPECT_EQ(Run("*/" + kClearField + "3\r*" + kEsc), kReturned);
  EXPECT_EQ(ReadScores(), (std::vector<Score>{kBlank, Player(2), kBlank, Player(4)}));
}

TEST_F(CommandsTest, ResetAnsweredNoChangesNothing) {
  // Enter and space do nothing in the command loop, so keys that the prompt leaves unread can't
  // change the result.
  for (const std::string answer : {"N", "n", "\r", "\x1b\r", "  \r"}) {
    SCOPED_TRACE("answer " + std::to_string(answer.size()) + " keys");
    WriteScores(Players(5));
    keyboard.keys.clear();
    EXPECT_EQ(Run("]]=" + answer + kEsc), kReturned);
    EXPECT_EQ(ReadScores(), Players(5));
    EXPECT_EQ(editor::Editor.currentNumber, 3);
    EXPECT_EQ(ScreenRow(11).substr(3, 72), std::string(72, ' '));
    // The cursor has to return to its resting place after the prompt, the same one that ESC leaves
    // it on.
    EXPECT_EQ(pc::Screen().cursorColumn, 22);
    EXPECT_EQ(pc::Screen().cursorRow, 2);
  }
}

TEST_F(CommandsTest, ResetAnsweredYesOnRecord15BlanksTheFirst28) {
  WriteScores(Players(30));
  // An edit right after the reset goes to record 1.
  EXPECT_EQ(Run(Steps(']', 14) + "=YB" + kClearField + "77\r"), 10);
  EXPECT_EQ(PanelText(4, 10), "1 of 30   ");
  EXPECT_EQ(PanelText(5, 4), "--- ");
  std::vector<Score> expected(28, kBlank);
  expected[0].lines = 77;
  expected.push_back(Player(29));
  expected.push_back(Player(30));
  EXPECT_EQ(ReadScores(), expected);
}

TEST_F(CommandsTest, ResetGrowsAShortFileAndEveryRecordCanBeReached) {
  WriteScores(Players(10));
  // It takes 27 steps to get from record 1 to 28, and the last three are ignored. Reaching 28
  // shows that the count grew with the file from 10.
  EXPECT_EQ(Run("=y" + Steps(']', 30) + kEsc), kReturned);
  EXPECT_EQ(ReadScores(), std::vector<Score>(28, kBlank));
  EXPECT_EQ(editor::Editor.currentNumber, 28);
  EXPECT_EQ(PanelText(4, 10), "28 of 28  ");
}

TEST_F(CommandsTest, OtherKeysDoNothing) {
  WriteScores(Players(3));
  EXPECT_EQ(Run(kEsc), kReturned);
  // What a run with nothing but ESC sends, the first drawing included, is the measure for the
  // second run. The log of sent bytes has to be cleared in between because it accumulates.
  const std::string quiet = fossil.sent;
  const std::string panel = ScreenRow(4) + ScreenRow(5) + ScreenRow(11);
  fossil.sent.clear();
  keyboard.Type("EeQz!1?-+ \r\t");
  keyboard.Extended(59);  // F1
  keyboard.Type(kEsc);
  EXPECT_EQ(RunQueued(), kReturned);
  EXPECT_EQ(fossil.sent, quiet);
  EXPECT_EQ(ScreenRow(4) + ScreenRow(5) + ScreenRow(11), panel);
  EXPECT_EQ(ReadScores(), Players(3));
}

TEST_F(CommandsTest, LocalFunctionKeysActAsTheirCodes) {
  WriteScores(Players(2));
  // The key's extended code is taken as a character: 65 is 'A' and 61 is '='. F1 gives 59, ';',
  // which is no command.
  keyboard.Extended(65);  // F7: A
  keyboard.Type(kClearField + "Fn Seven\r");
  keyboard.Extended(66);  // F8: B
  keyboard.Type(kClearField + "8\r");
  keyboard.Extended(67);  // F9: C
  keyboard.Type(kClearField + "9\r");
  keyboard.Extended(68);  // F10: D
  keyboard.Type(kClearField + "10\r" + kEsc);
  EXPECT_EQ(RunQueued(), kReturned);
  EXPECT_EQ(ReadScores(), (std::vector<Score>{{"Fn Seven", 9, 8, 10}, Player(2)}));
  keyboard.Extended(61);  // F3: =
  keyboard.Type("Y" + kEsc);
  EXPECT_EQ(RunQueued(), kReturned);
  EXPECT_EQ(ReadScores(), std::vector<Score>(28, kBlank));
}

TEST_F(CommandsTest, CallerKeysDriveTheEditorToo) {
  WriteScores(Players(3));
  // These bytes arrive over the line and the local keyboard stays empty, which is why Run isn't
  // used here.
  fossil.Incoming("]c" + kClearField + "42\r" + kEsc);
  EXPECT_EQ(RunQueued(), kReturned);
  EXPECT_EQ(ReadScores()[1].level, 42);
}

TEST_F(CommandsTest, AcceptedEditSurvivesTheCallerHangingUp) {
  WriteScores(Players(3));
  EXPECT_EQ(Run("]B" + kClearField + "123\r"), 10);
  EXPECT_EQ(ReadScores()[1].lines, 123);
  EXPECT_EQ(editor::Editor.currentNumber, 2);
}

TEST_F(CommandsTest, HangUpAfterEditsAndStepsLeavesEveryRecordInPlace) {
  WriteScores(Players(4));
  // Record 1 gets its score, two steps lead to record 3 for the name, and one step back leads to
  // record 2, which is blanked. A save under the wrong number would show up as a shifted record.
  EXPECT_EQ(Run("D" + kClearField + "-7\r]]A" + kClearField + "Third\r[*"), 10);
  std::vector<Score> expected = Players(4);
  expected[0].score = -7;
  expected[1] = kBlank;
  expected[2].name = "Third";
  EXPECT_EQ(ReadScores(), expected);
}

TEST_F(CommandsTest, LongNameThenShortLeavesNoStaleCharacters) {
  WriteScores(Players(2));
  // The name field covers columns 15 to 34, and the text to its right starts at column 35.
  const std::string row5 = "[A] User Name" + std::string(22, ' ') + "[[] Previous" + std::string(7, ' ') + "[]] Next";
  EXPECT_EQ(Run("A" + kClearField + "ABCDEFGHIJKLMNOPQRST\rA" + kClearField + "Al\r" + kEsc), kReturned);
  // The 20 letters fill the field, so "Al" has to be followed by 18 blanks, with the labels on
  // both sides intact.
  EXPECT_EQ(ScreenRow(5).substr(0, 62), row5.substr(0, 15) + "Al" + std::string(18, ' ') + row5.substr(35));
  EXPECT_EQ(ReadScores()[0].name, "Al");
}

TEST_F(CommandsTest, SingleRecordFileStaysOnItsRecord) {
  WriteScores({Player(1)});
  // Both steps are ignored. The jump field already holds "1", so the typed 1 makes 11, which is
  // beyond the count and refused. The edit then still goes to record 1.
  EXPECT_EQ(Run("][/1\rb" + kClearField + "5\r" + kEsc), kReturned);
  EXPECT_EQ(PanelText(4, 6), "1 of 1");
  EXPECT_EQ(ReadScores(), (std::vector<Score>{{"Player 1", 1, 5, 1000}}));
}

}  // namespace
