/*
 * Runs the yes/no prompt with scripted keys and checks its answer, the bytes sent to the caller
 * and the local screen. Keys are queued before each prompt starts, since the call returns only
 * with an answer. Enter confirms the current choice, Y or N answers at once, and space or a cursor
 * key flips the choice. The fixture sets the door up again for each test, so cases share state
 * only inside a loop.
 */
#include "skorpad/yes_no.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "skorpad/line_editor.h"
#include "support/running_door.h"
#include "terminal/output.h"

namespace {

using testing_support::RunningDoorTest;

class YesNoTest : public RunningDoorTest {
 protected:
  void SetUp() override {
    RunningDoorTest::SetUp();
    // The kit's own defaults, without the status bar.
    kit::SetDefaultDoorSettings();
    // Set after the defaults are loaded, so that they cannot overwrite it.
    kit::DoorSettings.statusBarEnabled = false;
  }
};

TEST_F(YesNoTest, DrawsTheBarOfTheInitialChoiceForTheCaller) {
  struct {
    bool initialYes;
    const char* sent;  // "^" for ESC
  } cases[] = {
      {true, "^[s         ^[30m\xdb^[u^[47m Yes ^[40m^[1;30m No ^[0;30;40m^[37m\r\n"},
      // the reset to black on the light grey background carries the background
      {false, "^[s         ^[30m\xdb^[u^[1;30m Yes ^[47m^[0;30;47m No ^[40m^[37m^[30m^[37m\r\n"},
  };
  for (const auto& c : cases) {
    // The comparison is of the whole stream, so bytes of the case before must go. The colour is
    // reset too, because the colour codes sent depend on the current attribute.
    fossil.sent.clear();
    screen::TextAttribute = 0x07;
    fossil.Incoming("\r");
    EXPECT_EQ(terminal::DoorYesNo(c.initialYes), c.initialYes);
    EXPECT_EQ(fossil.sent, Esc(c.sent)) << c.initialYes;
  }
}

TEST_F(YesNoTest, TheCallerSeesTheBarAsTheLocalScreenDoes) {
  for (bool initialYes : {true, false}) {
    terminal::DoorGotoXY(5, initialYes ? 2 : 4);
    // The space flips the choice before Enter, so the comparison also covers a redrawn bar.
    fossil.Incoming(" \r");
    terminal::DoorYesNo(initialYes);
  }
  ExpectCallerSeesTheLocalScreen();
}

TEST_F(YesNoTest, TheLocalScreenShowsTheBarAndTheBlockBehindIt) {
  terminal::DoorGotoXY(5, 2);
  fossil.Incoming("\r");
  terminal::DoorYesNo(true);
  // The bar starts in column 5, index 4 of the row: " Yes " fills columns 5 to 9, " No " 10 to 13,
  // and the block stands in 14. Its attribute 0x00 is black on black, so it can't be seen.
  EXPECT_EQ(ScreenRow(2).substr(4, 10), " Yes  No \xdb");
  EXPECT_EQ(AttrAt(5, 2), 0x70);
  EXPECT_EQ(AttrAt(10, 2), 0x08);
  EXPECT_EQ(AttrAt(14, 2), 0x00);
  EXPECT_EQ(screen::TextAttribute, 0x07);
}

struct AnswerCase {
  bool initialYes;
  const char* keys;  // from the caller, "^" for ESC
  bool answer;
};

class YesNoAnswerTest : public YesNoTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(YesNoAnswerTest, ReturnsTheChoice) {
  fossil.Incoming(Esc(GetParam().keys));
  EXPECT_EQ(terminal::DoorYesNo(GetParam().initialYes), GetParam().answer);
  // No key may be left over: in "   y" three flips lead from Yes to No, and only the y behind them
  // ends the prompt with Yes.
  EXPECT_TRUE(fossil.incoming.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, YesNoAnswerTest,
                         ::testing::Values(AnswerCase{true, "\r", true}, AnswerCase{false, "\r", false},
                                           AnswerCase{true, "n", false}, AnswerCase{true, "N", false},
                                           AnswerCase{false, "y", true}, AnswerCase{false, "Y", true},
                                           AnswerCase{true, " \r", false}, AnswerCase{true, "  \r", true},
                                           AnswerCase{true, "^[D\r", false}, AnswerCase{false, "^[C\r", true},
                                           AnswerCase{false, "^[C^[D\r", false}, AnswerCase{true, "xq^[A\r", true},
                                           AnswerCase{true, "   y", true}));

TEST_F(YesNoTest, LocalCursorKeysFlipToo) {
  keyboard.Extended(77);
  keyboard.Type("\r");
  EXPECT_FALSE(terminal::DoorYesNo(true));
}

// Shift-F6 and Alt-Y have the scan codes of 'Y' and 'N' (89, 21 is no
// letter; 49 is Alt-N): none of them answers.
TEST_F(YesNoTest, OtherLocalExtendedKeysAnswerNothing) {
  keyboard.Extended(89);
  keyboard.Extended(78);
  keyboard.Type("\r");
  EXPECT_FALSE(terminal::DoorYesNo(false));
}

TEST_F(YesNoTest, EntryColoursComeBackAndTheCursorGoesToTheNextLine) {
  screen::TextAttribute = 0x1E;
  terminal::DoorGotoXY(3, 4);
  // The n answers without Enter, and the line break still follows: row 4 becomes row 5, column 1.
  fossil.Incoming("n");
  terminal::DoorYesNo(true);
  EXPECT_EQ(screen::TextAttribute, 0x1E);
  EXPECT_EQ(fossil.sent.substr(fossil.sent.size() - 2), "\r\n");
  EXPECT_EQ(pc::Screen().cursorRow, 5);
  EXPECT_EQ(pc::Screen().cursorColumn, 1);
}

}  // namespace
