/*
 * Runs the ANSI interpreter against the in-memory text screen and compares cells, cursor, colour
 * and window afterwards. The fixture fills the screen with dots, a test places cursor and colour
 * through the console, and then the bytes go in through AnsiWrite or AnsiPutChar. Screen, colour
 * and a half-read sequence outlive a single call, so order matters: window first, then start
 * position, then bytes. Tables cover single sequences and hostile input, and the last part draws
 * pseudo-random text whole and byte by byte and expects the same picture.
 */
#include "screen/ansi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/screen.h"
#include "screen/console.h"
#include "support/case_name.h"
#include "support/fixture.h"

namespace {

using testing_support::DoorTest;

constexpr std::uint8_t kFillChar = '.';
// Clears write spaces and no start colour in the tables is 0, so a touched cell differs from the
// fill.
constexpr std::uint8_t kFillAttr = 0x00;

// A screen full of dots in attribute 0, so every cell the interpreter writes
// or clears shows.
class AnsiTest : public DoorTest {
 protected:
  void SetUp() override {
    // The dots go in after the base fixture has set itself up, so nothing it does to the screen
    // can overwrite them.
    DoorTest::SetUp();
    for (auto& row : pc::Screen().cells)
      for (pc::Cell& cell : row) cell = {kFillChar, kFillAttr};
  }

  // Output window rows 1-24, as while the status bar is shown.
  static void UseStatusBarWindow() { screen::ConsoleSetWindow(1, 1, 80, 24); }

  static void Start(std::uint8_t attr, int column, int row) {
    screen::ConsoleGotoXY(column, row);
    screen::TextAttribute = attr;
  }

  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(screen::ConsoleWhereX(), column);
    EXPECT_EQ(screen::ConsoleWhereY(), row);
  }

  // Every cell still a dot, except `shown` written from (column, row) in attr.
  static void ExpectScreenWith(const std::string& shown, int column, int row, std::uint8_t attr) {
    for (int r = 1; r <= pc::kScreenRows; ++r)
      for (int c = 1; c <= pc::kScreenColumns; ++c) {
        // k is the cell's index in shown: for "ab" from column 79, column 80 has k = 1. Only the
        // start row can match, so text that wraps cannot be described this way, and an empty shown
        // demands an untouched screen.
        const int k = c - column;
        const bool written = r == row && k >= 0 && k < static_cast<int>(shown.size());
        const std::uint8_t ch = written ? static_cast<std::uint8_t>(shown[k]) : kFillChar;
        const std::uint8_t at = written ? attr : kFillAttr;
        // ASSERT leaves at the first wrong cell, which keeps one misplaced clear from printing a
        // failure for each cell after it.
        ASSERT_EQ(CharAt(c, r), ch) << "column " << c << " row " << r;
        ASSERT_EQ(AttrAt(c, r), at) << "column " << c << " row " << r;
      }
  }

  static bool RowIsBlank(int row, std::uint8_t attr, int fromColumn = 1, int toColumn = 80) {
    for (int c = fromColumn; c <= toColumn; ++c)
      if (CharAt(c, row) != ' ' || AttrAt(c, row) != attr) return false;
    return true;
  }
};

struct AnsiCase {
  const char* what;
  bool statusBarWindow;
  std::uint8_t startAttr;
  int startColumn, startRow;
  std::string input;
  std::uint8_t attr;
  int column, row;
  // Glyphs written from the start position, in the start attribute.
  std::string shown;
};

// A std::string, so that + joins it to literals and its hex escape stays apart from a following
// letter such as c. kAnsiCases is built from it at start-up, in order of definition, so E has to
// come first.
const std::string E = "\x1b";

// Attributes hold blink in bit 7, background in bits 4 to 6, intensity in bit 3 and foreground in
// bits 0 to 2. Reverse swaps only the two colours, so 0x1E (background 1, intensity, foreground 6)
// becomes 0x69. Numbers wrap at 256: 287 acts as 31, red, and a move by 300 goes 44 columns, from
// 1 to 45, while 256 becomes 0 and counts as 1. In the tenth slot 4;1 reads as 41, a red
// background. A move that would leave the window is refused whole, not cut short at the edge.
const AnsiCase kAnsiCases[] = {
    // Colours.
    {"bright red", false, 0x07, 1, 1, E + "[1;31m", 0x0C, 1, 1, ""},
    {"then blue background", false, 0x07, 1, 1, E + "[1;31m" + E + "[44m", 0x1C, 1, 1, ""},
    {"reverse", false, 0x1E, 1, 1, E + "[7m", 0x69, 1, 1, ""},
    {"reverse keeps intensity and blink", false, 0x9E, 1, 1, E + "[7m", 0xE9, 1, 1, ""},
    {"empty m resets", false, 0xCE, 1, 1, E + "[m", 0x07, 1, 1, ""},
    {"trailing empty slot resets", false, 0x01, 1, 1, E + "[1;m", 0x07, 1, 1, ""},
    {"tenth slot takes the rest", false, 0x07, 1, 1, E + "[1;1;1;1;1;1;1;1;1;4;1m", 0x4F, 1, 1, ""},
    {"underline as blue", false, 0x7E, 1, 1, E + "[4m", 0x79, 1, 1, ""},
    {"blink", false, 0x1E, 1, 1, E + "[5m", 0x9E, 1, 1, ""},
    {"concealed", false, 0x9E, 1, 1, E + "[8m", 0x88, 1, 1, ""},
    {"foreground keeps intensity", false, 0x1E, 1, 1, E + "[32m", 0x1A, 1, 1, ""},
    {"colours keep intensity and blink", false, 0xCE, 1, 1, E + "[37;40m", 0x8F, 1, 1, ""},
    {"38 and 39 give black background", false, 0x7E, 1, 1, E + "[38m", 0x0E, 1, 1, ""},
    {"cyan background", false, 0x8E, 1, 1, E + "[39;46m", 0xBE, 1, 1, ""},
    {"unlisted parameter does nothing", false, 0x1E, 1, 1, E + "[2;22;48m", 0x1E, 1, 1, ""},
    {"parameter mod 256", false, 0x07, 1, 1, E + "[287m", 0x04, 1, 1, ""},
    // Relative moves.
    {"right 300 is 44", false, 0x07, 1, 1, E + "[300C", 0x07, 45, 1, ""},
    {"right 256 is 1", false, 0x07, 1, 1, E + "[256C", 0x07, 2, 1, ""},
    {"right to the last column", false, 0x07, 1, 1, E + "[79C", 0x07, 80, 1, ""},
    {"right past the edge refused", false, 0x07, 1, 1, E + "[80C", 0x07, 1, 1, ""},
    {"left at first column refused", false, 0x07, 1, 1, E + "[D", 0x07, 1, 1, ""},
    {"left", false, 0x07, 10, 4, E + "[3D", 0x07, 7, 4, ""},
    {"up 2 from row 3", false, 0x07, 5, 3, E + "[2A", 0x07, 5, 1, ""},
    {"up 3 from row 3 refused", false, 0x07, 5, 3, E + "[3A", 0x07, 5, 3, ""},
    {"up 5 from row 3 refused", false, 0x07, 5, 3, E + "[5A", 0x07, 5, 3, ""},
    {"up 0 counts as 1", false, 0x07, 5, 3, E + "[0A", 0x07, 5, 2, ""},
    {"down 9 from row 20 of 24 refused", true, 0x07, 5, 20, E + "[9B", 0x07, 5, 20, ""},
    {"down 250 from row 20 of 24 refused", true, 0x07, 5, 20, E + "[250B", 0x07, 5, 20, ""},
    {"down to the window's last row", true, 0x07, 5, 20, E + "[4B", 0x07, 5, 24, ""},
    // Positions.
    {"H alone homes", false, 0x07, 30, 12, E + "[H", 0x07, 1, 1, ""},
    {"empty row", false, 0x07, 30, 12, E + "[;5H", 0x07, 5, 1, ""},
    {"f", false, 0x07, 30, 12, E + "[10;20f", 0x07, 20, 10, ""},
    {"row 25 outside a 24-row window", true, 0x07, 30, 12, E + "[25;1H", 0x07, 30, 12, ""},
    {"row 25 of the whole screen", false, 0x07, 30, 12, E + "[25;1H", 0x07, 1, 25, ""},
    {"column 81 refused", false, 0x07, 30, 12, E + "[1;81H", 0x07, 30, 12, ""},
    {"position digits mod 256", false, 0x07, 30, 12, E + "[258;3H", 0x07, 3, 2, ""},
    // Save and restore.
    {"restore before any save", false, 0x07, 30, 12, E + "[u", 0x07, 30, 12, ""},
    {"save, move, restore", false, 0x07, 30, 12, E + "[s" + E + "[H" + E + "[u", 0x07, 30, 12, ""},
    // Clears with parameters that do nothing.
    {"J without 2", false, 0x07, 30, 12, E + "[J" + E + "[0J" + E + "[1J", 0x07, 30, 12, ""},
    // Bytes that end or break a sequence.
    {"? skipped, h not final", false, 0x07, 30, 12, E + "[?7h", 0x07, 30, 12, ""},
    {"lower-case and other letters not final", false, 0x07, 30, 12, E + "[5F" + E + "[2M" + E + "[1;1h", 0x07, 30, 12,
     ""},
    {"CR inside a sequence unseen", false, 0x07, 30, 12, E + "[1\r", 0x07, 30, 12, ""},
    {"text again after a broken sequence", false, 0x07, 30, 12, E + "[1\rx", 0x07, 31, 12, "x"},
    {"ESC[12 then ESC[0m", false, 0x1E, 30, 12, E + "[12" + E + "[0m", 0x07, 32, 12, "\x1b["},
    {"ESC x shown", false, 0x1E, 30, 12, E + "xy", 0x1E, 33, 12, "\x1bxy"},
    {"ESC ESC shows one, starts another", false, 0x07, 30, 12, E + E + "[1m", 0x0F, 31, 12, "\x1b"},
    {"FF alone is a glyph", false, 0x1E, 30, 12, "\x0c", 0x1E, 31, 12, "\x0c"},
    {"plain text", false, 0x1E, 79, 12, "ab", 0x1E, 1, 13, "ab"},
};

class AnsiSequenceTest : public AnsiTest, public ::testing::WithParamInterface<AnsiCase> {};

TEST_P(AnsiSequenceTest, SetsAttributeCursorAndCells) {
  const AnsiCase& c = GetParam();
  if (c.statusBarWindow) UseStatusBarWindow();
  Start(c.startAttr, c.startColumn, c.startRow);
  screen::AnsiWrite(c.input);
  EXPECT_EQ(screen::TextAttribute, c.attr);
  ExpectCursor(c.column, c.row);
  // Glyphs are compared in the start colour even where the input changes it, because in these rows
  // they are drawn before the change.
  ExpectScreenWith(c.shown, c.startColumn, c.startRow, c.startAttr);
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiSequenceTest, ::testing::ValuesIn(kAnsiCases), testing_support::NamedByWhat());

TEST_F(AnsiTest, PlainTextWrapsIntoNextRow) {
  Start(0x1E, 79, 12);
  screen::AnsiWrite("abc");
  EXPECT_EQ(CharAt(79, 12), 'a');
  EXPECT_EQ(CharAt(80, 12), 'b');
  EXPECT_EQ(CharAt(1, 13), 'c');
  ExpectCursor(2, 13);
}

// Both entry points share one parser state, so a sequence may start in one and end in the other.
// The pieces add up to ESC [5;7H, row 5 and column 7, which the cursor check names column first.
TEST_F(AnsiTest, SequenceSplitOverCallsCarriesOn) {
  Start(0x07, 30, 12);
  screen::AnsiWrite(E);
  screen::AnsiWrite("[5");
  screen::AnsiPutChar(';');
  screen::AnsiPutChar('7');
  screen::AnsiWrite("H");
  ExpectCursor(7, 5);
  ExpectScreenWith("", 1, 1, 0);
}

TEST_F(AnsiTest, ClearWindowClearsInAttributeAndHomes) {
  UseStatusBarWindow();
  Start(0x1E, 30, 12);
  screen::AnsiWrite(E + "[2J");
  ExpectCursor(1, 1);
  for (int row = 1; row <= 24; ++row) EXPECT_TRUE(RowIsBlank(row, 0x1E)) << "row " << row;
  // Row 25 lies below the window, where the status bar stands, so a clear must leave its dots
  // alone.
  EXPECT_EQ(ScreenRow(25), std::string(80, '.'));
}

struct ClearToEolCase {
  const char* what;
  const char* sequence;
};

class ClearToEolTest : public AnsiTest, public ::testing::WithParamInterface<ClearToEolCase> {};

// The cursor stands in column 30, so columns 30 to 80 are blanked and the 29 before it stay.
// Terminals commonly take 1 as the line's start and 2 as the whole line; here the parameter makes
// no difference.
TEST_P(ClearToEolTest, ClearsToTheEndOfTheLineWhateverTheParameter) {
  Start(0x1E, 30, 12);
  screen::AnsiWrite(E + GetParam().sequence);
  ExpectCursor(30, 12);
  EXPECT_TRUE(RowIsBlank(12, 0x1E, 30, 80));
  EXPECT_EQ(ScreenRow(12).substr(0, 29), std::string(29, '.'));
  EXPECT_EQ(ScreenRow(11), std::string(80, '.'));
}

INSTANTIATE_TEST_SUITE_P(Parameters, ClearToEolTest,
                         ::testing::Values(ClearToEolCase{"none", "[K"}, ClearToEolCase{"one", "[1K"},
                                           ClearToEolCase{"two", "[2K"}),
                         testing_support::NamedByWhat());

// ESC followed by a form feed is a command, while a form feed alone is drawn as a glyph. The
// blanks carry the reset colour 0x03, not the old 0x1E, and the x afterwards shows that the
// interpreter reads text again.
TEST_F(AnsiTest, EscFormFeedResetsColourAndClearsWindow) {
  UseStatusBarWindow();
  Start(0x1E, 30, 12);
  screen::AnsiWrite(E + "\x0c");
  EXPECT_EQ(screen::TextAttribute, 0x03);
  ExpectCursor(1, 1);
  for (int row = 1; row <= 24; ++row) EXPECT_TRUE(RowIsBlank(row, 0x03)) << "row " << row;
  EXPECT_EQ(ScreenRow(25), std::string(80, '.'));
  screen::AnsiWrite("x");
  EXPECT_EQ(CharAt(1, 1), 'x');
}

TEST_F(AnsiTest, InitResetsStateSavedPositionAndColour) {
  Start(0x1E, 30, 12);
  // Leaves both a saved position and a sequence cut off in its parameters for AnsiInit to forget.
  screen::AnsiWrite(E + "[s" + E + "[1;");
  screen::AnsiInit();
  EXPECT_EQ(screen::TextAttribute, 0x03);
  // Were the sequence still open, m would end it and draw nothing; were the position still saved,
  // the cursor would go back to column 30 and not stay at 31.
  screen::AnsiWrite("m" + E + "[u");
  // "m" is plain text again and the saved position is gone.
  EXPECT_EQ(CharAt(30, 12), 'm');
  ExpectCursor(31, 12);
}

// Whatever a caller sends, the interpreter only writes cells and the colour:
// the window, the cursor shape and the real terminal stay as they were.
struct HostileCase {
  const char* what;
  std::string bytes;
};

class HostileSequenceTest : public AnsiTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSequenceTest, OnlyTouchesCells) {
  UseStatusBarWindow();
  Start(0x1E, 30, 12);
  // Hides the cursor beforehand, so that a sequence able to show it would be noticed below.
  pc::SetCursorShape(0xFF, 0xFF);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  screen::AnsiWrite(GetParam().bytes);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const pc::TextScreen& s = pc::Screen();
  EXPECT_EQ(s.windowLeft, 1);
  EXPECT_EQ(s.windowTop, 1);
  EXPECT_EQ(s.windowRight, 80);
  EXPECT_EQ(s.windowBottom, 24);
  EXPECT_FALSE(s.cursorVisible);
  EXPECT_EQ(ScreenRow(25), std::string(80, '.'));
}

// Most of these are requests that a real terminal may act on. The last one strains the parser
// itself with a 300-digit number and 51 separators, far more than its ten slots.
INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileSequenceTest,
    ::testing::Values(
        HostileCase{"window title", E + "]0;title\x07"}, HostileCase{"alternate screen", E + "[?1049h"},
        HostileCase{"sixel graphics", E + "Pq#0;2;0;0;0" + E + "\\"},
        HostileCase{"cursor, mouse and report requests", E + "[?25l" + E + "[?1000h" + E + "[>c" + E + "[6n"},
        HostileCase{"reset, character set and alignment test", E + "c" + E + "(0" + E + "#8"},
        HostileCase{"huge parameters", E + "[" + std::string(300, '9') + ";" + std::string(50, ';') + "1m"}),
    testing_support::NamedByWhat());

TEST_F(AnsiTest, HostileSequencesShowAsGlyphsOrNothing) {
  Start(0x07, 1, 1);
  screen::AnsiWrite(E + "]0;t\x07" + E + "[?1049h" + E + "P1" + E + "\\");
  ExpectScreenWith("\x1b]0;t\x1bP1\x1b\\", 1, 1, 0x07);
  EXPECT_EQ(screen::TextAttribute, 0x07);
}

}  // namespace

namespace {

// Writing a text whole draws what writing it byte by byte draws: cells,
// cursor and colour, in every window, with sequences, controls, wraps and
// scrolls among the text.
class WholeTextTest : public AnsiTest {
 protected:
  struct Picture {
    pc::TextScreen screen;
    std::uint8_t attribute;
    // The window is left out of the comparison, as Drawn sets it to the same values for both
    // pictures.
    bool operator==(const Picture& other) const {
      return std::memcmp(screen.cells, other.screen.cells, sizeof screen.cells) == 0 &&
             screen.cursorColumn == other.screen.cursorColumn && screen.cursorRow == other.screen.cursorRow &&
             attribute == other.attribute;
    }
  };

  Picture Drawn(const std::string& text, bool whole, int left, int top, int right, int bottom) {
    // Set-up runs again so that each drawing starts from the same dots, not from what the last one
    // left.
    AnsiTest::SetUp();
    screen::ConsoleSetWindow(left, top, right, bottom);
    if (whole) {
      screen::AnsiWrite(text);
    } else {
      for (unsigned char ch : text) screen::AnsiPutChar(ch);
    }
    // The screen is copied into the picture, so a later drawing cannot change it.
    return {pc::Screen(), screen::TextAttribute};
  }
};

// Pieces of text picked at random; the first ones hold no ESC, so that long
// stretches without a sequence come too.
std::string MixedText(unsigned seed, bool withSequences) {
  const std::string pieces[] = {"The quick brown fox ",
                                "\r\n",
                                "\n",
                                "\n\n\n",
                                "\b",
                                "\a",
                                std::string(100, 'w'),
                                std::string(1, '\0'),
                                "\x0c",
                                E + "[1;33m",
                                E + "[44m",
                                E + "[2J",
                                E + "[K",
                                E + "[10;5H",
                                E + "[s",
                                E + "[u",
                                E + "x",
                                E + E + "[3C",
                                E + "[0m"};
  // The 9 counts the pieces before the first one that starts with ESC, so a piece added or removed
  // up there has to change it too.
  const std::size_t choices = withSequences ? std::size(pieces) : 9;
  std::string text;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += pieces[(seed >> 16) % choices];
  }
  return text;
}

TEST_F(WholeTextTest, DrawsWhatByteByByteDraws) {
  // The windows are the whole screen, the part above the status bar, a block of 20 columns by 5
  // rows, and the single last cell, where there is no room to move at all.
  const struct {
    int left, top, right, bottom;
  } windows[] = {{1, 1, 80, 25}, {1, 1, 80, 24}, {11, 5, 30, 9}, {80, 25, 80, 25}};
  for (const auto& w : windows) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      // Even seeds mix in sequences and odd ones do not, so each window gets three texts of each
      // kind.
      const std::string text = MixedText(seed, seed % 2 == 0);
      SCOPED_TRACE(::testing::Message() << "window " << w.left << "," << w.top << "-" << w.right << "," << w.bottom
                                        << " seed " << seed);
      const Picture byByte = Drawn(text, false, w.left, w.top, w.right, w.bottom);
      EXPECT_TRUE(Drawn(text, true, w.left, w.top, w.right, w.bottom) == byByte);
    }
  }
}

}  // namespace
