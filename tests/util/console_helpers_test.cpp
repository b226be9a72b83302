/*
 * Checks the console helpers against a simulated screen and clock: cursor visibility, the alarm's
 * timing, text with colour codes, text put at a fixed cell, and elapsed time. The screen tests set
 * up the attribute, cursor or window they depend on, call a helper, then compare what it should
 * have changed and what it should have left alone. Columns and rows count from 1.
 */
#include "util/console_helpers.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "host/screen.h"
#include "host/terminal.h"
#include "screen/console.h"
#include "support/fixture.h"

namespace {

using testing_support::DoorTest;

class ConsoleHelpersTest : public DoorTest {
 protected:
  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(screen::ConsoleWhereX(), column);
    EXPECT_EQ(screen::ConsoleWhereY(), row);
  }
  // Compares the characters of each row with 80 blanks; attributes play no part.
  static bool ScreenIsBlank() {
    for (int r = 1; r <= host::kScreenRows; ++r)
      if (ScreenRow(r) != std::string(80, ' ')) return false;
    return true;
  }
};

TEST_F(ConsoleHelpersTest, CursorHiddenAndShown) {
  util::HideCursor();
  EXPECT_FALSE(host::Screen().cursorVisible);
  util::ShowCursor();
  EXPECT_TRUE(host::Screen().cursorVisible);
}

TEST_F(ConsoleHelpersTest, AlarmTunePlaysFiveTonesIn450Milliseconds) {
  const std::uint64_t start = clock.now;
  util::AlarmTune();
  // The test clock records each delay and moves on by it: 100 + 100 + 50 + 100 + 100 = 450.
  EXPECT_EQ(clock.delays, (std::vector<unsigned>{100, 100, 50, 100, 100}));
  EXPECT_EQ(clock.now - start, 450u);
}

// The fossil error line: the e in cyan, the rest in light cyan, none of the
// code characters shown, then the next line; the local report carries the
// plain words.
TEST_F(ConsoleHelpersTest, ConsolePrintColoursTheFossilErrorLine) {
  screen::TextAttribute = 0x07;
  std::string echoed;
  host::CaptureReportsForTests(&echoed);
  util::ConsolePrint("|03e|11rror initializing fossil driver!\r\n");
  // Capturing must end before the test returns, because the reports go into the local string
  // echoed.
  host::CaptureReportsForTests(nullptr);
  const std::string line = "error initializing fossil driver!";
  EXPECT_EQ(ScreenRow(1), line + std::string(80 - line.size(), ' '));
  EXPECT_EQ(AttrAt(1, 1), 0x03);
  // Code 03 colours only column 1; code 11, which is 0x0B, holds from column 2 to the end at
  // column 33.
  for (std::size_t c = 2; c <= line.size(); ++c) EXPECT_EQ(AttrAt(static_cast<int>(c), 1), 0x0B) << "column " << c;
  ExpectCursor(1, 2);
  EXPECT_EQ(echoed, line + "\n");
}

TEST_F(ConsoleHelpersTest, ConsolePrintReadsEveryBarAsACode) {
  struct Case {
    const char* text;
    const char* shown;
    // Attribute of the last character shown.
    std::uint8_t attr;
  };
  // Background red and yellow foreground at the start: codes set only the
  // foreground and the blink bit.
  const Case cases[] = {
      {"x|B1y", "xy", 0x40},   {"x|16y", "xy", 0xC0},  {"x|99y", "xy", 0xC3},
      {"x|05y", "xy", 0x45},   {"x| 7y", "xy", 0x47},  {"x|7 y", "xy", 0x40},
      {"x|$Ay", "xy", 0x4A},   {"x|-1y", "xy", 0xCF},  {"a||b", "a", 0x4E},
      {"ab|1", "ab", 0x4E},    {"ab|", "ab", 0x4E},    {"|1", "", 0x4E},
  };
  // The two characters after a bar are read as a number, and as 0 if they form none, so B1 gives
  // 0x40. From 16 up the blink bit is set as well: 16 gives 0xC0, and 99, or 0x63, gives 0xC3. In
  // "a||b" the second bar and the b are used up as the code, so only the a is shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Gives each case a blank screen with the cursor at the top left. The attribute is set
    // afterwards, so that the set-up cannot replace it.
    SetUp();
    screen::TextAttribute = 0x4E;
    util::ConsolePrint(c.text);
    const std::string shown = c.shown;
    EXPECT_EQ(ScreenRow(1), shown + std::string(80 - shown.size(), ' '));
    ExpectCursor(static_cast<int>(shown.size()) + 1, 1);
    // With nothing shown there is no last character, and the column would be 0.
    if (!shown.empty()) {
      EXPECT_EQ(AttrAt(static_cast<int>(shown.size()), 1), c.attr);
    }
  }
}

TEST_F(ConsoleHelpersTest, ConsolePrintCodeAtTheEndStillSetsTheColour) {
  screen::TextAttribute = 0x4E;
  util::ConsolePrint("ab|1");
  EXPECT_EQ(screen::TextAttribute, 0x41);
  // A bar with nothing after it counts as code 0: black on the red that stays.
  util::ConsolePrint("|");
  EXPECT_EQ(screen::TextAttribute, 0x40);
}

TEST_F(ConsoleHelpersTest, PutTextAtClipsAtColumn80OnRow25OutsideTheWindow) {
  screen::ConsoleSetWindow(1, 1, 80, 24);
  screen::ConsoleGotoXY(10, 5);
  screen::TextAttribute = 0x1E;
  // Only a, b and c fit, in columns 78 to 80; the rest is dropped instead of wrapping.
  util::PutTextAt(78, 25, "abcdef");
  EXPECT_EQ(ScreenRow(25), std::string(77, ' ') + "abc");
  EXPECT_EQ(AttrAt(78, 25), 0x1E);
  EXPECT_EQ(AttrAt(80, 25), 0x1E);
  EXPECT_EQ(AttrAt(77, 25), 0x07);
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  ExpectCursor(10, 5);
  EXPECT_EQ(host::Screen().windowBottom, 24);
}

TEST_F(ConsoleHelpersTest, PutTextAtOutsideTheScreenWritesNothing) {
  struct Case {
    std::uint8_t column, row;
    const char* text;
  };
  // The first five cells lie off the 80 by 25 screen; the last is a valid one, but its text is
  // empty.
  const Case cases[] = {{81, 1, "x"}, {0, 5, "x"}, {1, 26, "x"}, {1, 0, "x"}, {255, 255, "x"}, {40, 12, ""}};
  for (const Case& c : cases) {
    util::PutTextAt(c.column, c.row, c.text);
    EXPECT_TRUE(ScreenIsBlank()) << "column " << int(c.column) << " row " << int(c.row);
  }
}

TEST_F(ConsoleHelpersTest, PutTextAtLeavesTheCursorOnItsOwnCell) {
  screen::ConsoleGotoXY(5, 3);
  // The text runs over the cursor's cell at column 5, yet the cursor must stay there.
  util::PutTextAt(1, 3, "0123456789");
  ExpectCursor(5, 3);
  EXPECT_EQ(ScreenRow(3).substr(0, 11), "0123456789 ");
  util::PutTextAt(80, 1, "z");
  EXPECT_EQ(CharAt(80, 1), 'z');
  EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
}

TEST_F(ConsoleHelpersTest, ElapsedTimes) {
  struct Case {
    int now[3], start[3];
    std::uint16_t hours, minutes, seconds;
  };
  const Case cases[] = {
      {{0, 0, 10}, {23, 59, 30}, 0, 0, 40},   {{12, 10, 5}, {10, 15, 20}, 1, 54, 45},
      {{10, 0, 0}, {10, 0, 0}, 0, 0, 0},      {{1, 30, 0}, {22, 0, 0}, 3, 30, 0},
      {{23, 59, 59}, {0, 0, 0}, 23, 59, 59},  {{11, 0, 0}, {10, 0, 0}, 1, 0, 0},
      {{10, 1, 0}, {10, 0, 1}, 0, 0, 59},     {{0, 0, 0}, {23, 0, 0}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The current time goes first, then the start. A current time before the start means midnight
    // has passed: 0:00:10 after 23:59:30 is 10 - 86370 + 86400 = 40 seconds.
    const util::Elapsed e = util::ElapsedTime(c.now[0], c.now[1], c.now[2], c.start[0], c.start[1], c.start[2]);
    EXPECT_EQ(e.hours, c.hours) << c.start[0] << ":" << c.start[1] << ":" << c.start[2] << " to " << c.now[0] << ":"
                                << c.now[1] << ":" << c.now[2];
    EXPECT_EQ(e.minutes, c.minutes);
    EXPECT_EQ(e.seconds, c.seconds);
  }
}

}  // namespace
