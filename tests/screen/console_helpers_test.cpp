/*
 * Exercises the cursor, tune and direct text helpers against the screen and clock that the
 * DoorTest fixture exposes. The tests set a window, cursor or attribute through the console calls,
 * run a helper, then read cells and cursor back, checking what had to stay untouched as well as
 * what changed.
 */
#include "screen/console_helpers.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "pc/screen.h"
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
  // Compares characters only, so a cell that changed just its attribute still counts as blank.
  static bool ScreenIsBlank() {
    for (int r = 1; r <= pc::kScreenRows; ++r)
      if (ScreenRow(r) != std::string(80, ' ')) return false;
    return true;
  }
};

TEST_F(ConsoleHelpersTest, CursorHiddenAndShown) {
  screen::HideCursor();
  EXPECT_FALSE(pc::Screen().cursorVisible);
  screen::ShowCursor();
  EXPECT_TRUE(pc::Screen().cursorVisible);
}

TEST_F(ConsoleHelpersTest, AlarmTunePlaysFiveTonesIn450Milliseconds) {
  const std::uint64_t start = clock.now;
  screen::AlarmTune();
  EXPECT_EQ(clock.delays, (std::vector<unsigned>{100, 100, 50, 100, 100}));
  EXPECT_EQ(clock.now - start, 450u);
}

TEST_F(ConsoleHelpersTest, PutTextAtClipsAtColumn80OnRow25OutsideTheWindow) {
  screen::ConsoleSetWindow(1, 1, 80, 24);
  screen::ConsoleGotoXY(10, 5);
  screen::TextAttribute = 0x1E;
  // Columns 78 to 80 take "abc"; "def" would need columns 81 to 83 and is dropped, not wrapped.
  screen::PutTextAt(78, 25, "abcdef");
  EXPECT_EQ(ScreenRow(25), std::string(77, ' ') + "abc");
  EXPECT_EQ(AttrAt(78, 25), 0x1E);
  EXPECT_EQ(AttrAt(80, 25), 0x1E);
  EXPECT_EQ(AttrAt(77, 25), 0x07);
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  ExpectCursor(10, 5);
  EXPECT_EQ(pc::Screen().windowBottom, 24);
}

TEST_F(ConsoleHelpersTest, PutTextAtOutsideTheScreenWritesNothing) {
  struct Case {
    std::uint8_t column, row;
    const char* text;
  };
  // Coordinates are 1-based, so 0 is just before the first cell, while 81 and 26 are just past the
  // last.
  const Case cases[] = {{81, 1, "x"}, {0, 5, "x"}, {1, 26, "x"}, {1, 0, "x"}, {255, 255, "x"}, {40, 12, ""}};
  for (const Case& c : cases) {
    screen::PutTextAt(c.column, c.row, c.text);
    EXPECT_TRUE(ScreenIsBlank()) << "column " << int(c.column) << " row " << int(c.row);
  }
}

TEST_F(ConsoleHelpersTest, PutTextAtLeavesTheCursorOnItsOwnCell) {
  screen::ConsoleGotoXY(5, 3);
  // The text runs across the cursor's cell in column 5.
  screen::PutTextAt(1, 3, "0123456789");
  ExpectCursor(5, 3);
  EXPECT_EQ(ScreenRow(3).substr(0, 11), "0123456789 ");
  screen::PutTextAt(80, 1, "z");
  EXPECT_EQ(CharAt(80, 1), 'z');
  EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
}

}  // namespace
