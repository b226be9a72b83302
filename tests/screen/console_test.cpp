/*
 * Pins down how the console writes, scrolls, clears and positions inside a window of the 80-column
 * screen. Tests usually fill the rows with distinct letters or set a window first, drive the
 * console through its calls, then compare cells, attributes and cursor. Cells are read in screen
 * coordinates, while the console's own cursor position counts from the window corner, so the two
 * differ once the window starts elsewhere than at 1,1.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/screen.h"
#include "support/fixture.h"

namespace {

using testing_support::DoorTest;

class ConsoleTest : public DoorTest {
 protected:
  // Row r shows the letter 'A' + r - 1 in attribute r, so moved rows show.
  static void FillRowsWithLetters() {
    for (int r = 1; r <= pc::kScreenRows; ++r)
      for (pc::Cell& cell : pc::Screen().cells[r - 1])
        cell = {static_cast<std::uint8_t>('A' + r - 1), static_cast<std::uint8_t>(r)};
  }

  static void Put(const std::string& text) {
    for (unsigned char ch : text) screen::ConsolePutChar(ch);
  }

  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(screen::ConsoleWhereX(), column);
    EXPECT_EQ(screen::ConsoleWhereY(), row);
  }
};

TEST_F(ConsoleTest, CharactersTakeTheAttributeAndWrapAtTheRightEdge) {
  screen::TextAttribute = 0x1E;
  screen::ConsoleGotoXY(79, 3);
  Put("ab");
  // Changing the attribute between "b" and "c" shows that a cell takes the value current when it
  // is written, and that the wrap does not recolour column 80.
  screen::TextAttribute = 0x4F;
  Put("c");
  EXPECT_EQ(CharAt(79, 3), 'a');
  EXPECT_EQ(CharAt(80, 3), 'b');
  EXPECT_EQ(AttrAt(80, 3), 0x1E);
  EXPECT_EQ(CharAt(1, 4), 'c');
  EXPECT_EQ(AttrAt(1, 4), 0x4F);
  ExpectCursor(2, 4);
}

TEST_F(ConsoleTest, ControlBytesMoveTheCursorAndWriteNothing) {
  FillRowsWithLetters();
  screen::ConsoleGotoXY(10, 5);
  Put("\x07");
  ExpectCursor(10, 5);
  Put("\x08");
  ExpectCursor(9, 5);
  Put("\n");
  ExpectCursor(9, 6);
  Put("\r");
  ExpectCursor(1, 6);
  // At column 1 a backspace stays put; it does not climb to the end of the row above.
  Put("\x08");
  ExpectCursor(1, 6);
  for (int r = 1; r <= pc::kScreenRows; ++r) EXPECT_EQ(ScreenRow(r), std::string(80, 'A' + r - 1));
}

TEST_F(ConsoleTest, EscAndFormFeedAreGlyphs) {
  Put("\x1b\x0c");
  EXPECT_EQ(CharAt(1, 1), 0x1B);
  EXPECT_EQ(CharAt(2, 1), 0x0C);
  ExpectCursor(3, 1);
}

TEST_F(ConsoleTest, ScrollStaysInsideTheWindow) {
  FillRowsWithLetters();
  screen::ConsoleSetWindow(1, 1, 80, 24);
  screen::TextAttribute = 0x1E;
  screen::ConsoleGotoXY(5, 24);
  // A line feed on the window's last row moves rows 2 to 24 up with their attributes and blanks
  // row 24 in the current one. The column stays 5, and row 25 lies outside the window.
  Put("\n");
  ExpectCursor(5, 24);
  EXPECT_EQ(ScreenRow(1), std::string(80, 'B'));
  EXPECT_EQ(AttrAt(1, 1), 2);
  EXPECT_EQ(ScreenRow(23), std::string(80, 'X'));
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
  EXPECT_EQ(AttrAt(80, 24), 0x1E);
  EXPECT_EQ(ScreenRow(25), std::string(80, 'Y'));
  EXPECT_EQ(AttrAt(1, 25), 25);
}

TEST_F(ConsoleTest, WrapFromTheLastCellScrolls) {
  FillRowsWithLetters();
  screen::ConsoleSetWindow(1, 1, 80, 24);
  screen::ConsoleGotoXY(80, 24);
  // The wrap happens as soon as the last cell is written, not at the next character, so "z" has
  // already moved up to row 23.
  Put("z");
  ExpectCursor(1, 24);
  EXPECT_EQ(ScreenRow(23), std::string(79, 'X') + "z");
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
  EXPECT_EQ(ScreenRow(25), std::string(80, 'Y'));
}

TEST_F(ConsoleTest, ScrollInsideANarrowWindowLeavesTheRestAlone) {
  FillRowsWithLetters();
  screen::ConsoleSetWindow(11, 3, 20, 5);
  // Setting the window puts the cursor at its top, so two line feeds reach its third row and only
  // the third one scrolls. Window columns 11 to 20 are offsets 10 to 19 in the row strings below.
  Put("\n\n\n");
  EXPECT_EQ(ScreenRow(3), std::string(80, 'C').replace(10, 10, std::string(10, 'D')));
  EXPECT_EQ(ScreenRow(4), std::string(80, 'D').replace(10, 10, std::string(10, 'E')));
  EXPECT_EQ(ScreenRow(5), std::string(80, 'E').replace(10, 10, std::string(10, ' ')));
  EXPECT_EQ(ScreenRow(6), std::string(80, 'F'));
}

TEST_F(ConsoleTest, GotoRefusesPositionsOutsideTheWindow) {
  screen::ConsoleSetWindow(1, 1, 80, 24);
  screen::ConsoleGotoXY(7, 8);
  // Each pair breaks one limit and keeps the other coordinate valid, so a half-applied move or a
  // clamp to the edge would show as a changed cursor.
  for (auto [column, row] : {std::pair{0, 5}, {5, 0}, {81, 5}, {5, 25}}) {
    screen::ConsoleGotoXY(column, row);
    ExpectCursor(7, 8);
  }
  screen::ConsoleGotoXY(80, 24);
  ExpectCursor(80, 24);
}

TEST_F(ConsoleTest, PositionsCountFromTheWindowCorner) {
  screen::ConsoleSetWindow(11, 3, 20, 5);
  ExpectCursor(1, 1);
  // Window position 10,3 becomes screen column 11 + 10 - 1 = 20 and row 3 + 3 - 1 = 5.
  screen::ConsoleGotoXY(10, 3);
  EXPECT_EQ(pc::Screen().cursorColumn, 20);
  EXPECT_EQ(pc::Screen().cursorRow, 5);
  // Column 11 would still be on the screen, but the window is only 10 wide, so the move is
  // refused.
  screen::ConsoleGotoXY(11, 1);
  ExpectCursor(10, 3);
}

TEST_F(ConsoleTest, ClearsUseTheAttributeAndStayInTheWindow) {
  FillRowsWithLetters();
  screen::ConsoleSetWindow(1, 1, 80, 24);
  screen::TextAttribute = 0x1E;
  screen::ConsoleGotoXY(30, 2);
  screen::ConsoleClearToEol();
  ExpectCursor(30, 2);
  EXPECT_EQ(ScreenRow(2), std::string(29, 'B') + std::string(51, ' '));
  EXPECT_EQ(AttrAt(80, 2), 0x1E);
  EXPECT_EQ(AttrAt(29, 2), 2);

  screen::ConsoleClearWindow();
  ExpectCursor(1, 1);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(ScreenRow(r), std::string(80, ' '));
  EXPECT_EQ(AttrAt(40, 12), 0x1E);
  EXPECT_EQ(ScreenRow(25), std::string(80, 'Y'));
}

TEST_F(ConsoleTest, ForegroundAndBackground) {
  struct Case {
    std::uint8_t start;
    bool foreground;
    std::uint8_t value, result;
  };
  // A foreground value replaces the low four bits, keeps the background and sets the blink bit
  // only above 15: 99 is 0x63, so 0x1E becomes 0x93, while 3 on 0x9E clears blink and gives 0x13.
  // A background value counts only in its low three bits and keeps blink and foreground, so 4 and
  // 12 both turn 0x9E into 0xCE.
  const Case cases[] = {
      {0x1E, true, 5, 0x15},  {0x9E, true, 3, 0x13},   {0x1E, true, 15, 0x1F},
      {0x1E, true, 16, 0x90}, {0x1E, true, 99, 0x93},  {0x1E, true, 255, 0x9F},
      {0x9E, false, 4, 0xCE}, {0x9E, false, 12, 0xCE}, {0x1E, false, 0, 0x0E},
  };
  for (const Case& c : cases) {
    screen::TextAttribute = c.start;
    if (c.foreground)
      screen::ConsoleSetForeground(c.value);
    else
      screen::ConsoleSetBackground(c.value);
    EXPECT_EQ(screen::TextAttribute, c.result)
        << (c.foreground ? "foreground " : "background ") << int(c.value) << " on " << int(c.start);
  }
}

}  // namespace
