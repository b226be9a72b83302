// The editor's template, record panel and help line on the local screen and
// in the bytes sent to the caller.
#include "editor/editor_screen.h"

#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor_config.h"
#include "editor/score_file.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/fixture.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::DoorTest;

std::string Repeat(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

// Foreground colours of a row as hexadecimal digits, one per column, built
// from runs of (digit, count).
std::string Colours(const std::vector<std::pair<char, int>>& runs) {
  // The runs are joined in order, so {'8', 2}, {'1', 75}, {'8', 2} gives 79 digits, one for each
  // character of row 11.
  std::string colours;
  for (const auto& [digit, count] : runs) colours += Repeat(digit, count);
  return colours;
}

// One expected screen row. The colours may be shorter than the 80 columns; columns past their end
// are checked for text only.
struct TemplateRow {
  int row;
  std::string text;
  std::string colours;
};

std::vector<TemplateRow> ExpectedTemplate() {
  // Colours of a menu entry's first four columns: bracket, key, bracket and the space after it.
  // Only the key is 9, light blue; the label that follows is 1.
  const std::string menuKey = "8988";
  // Columns follow from the run lengths. In row 5 the name entry and its gap take 13 + 22 = 35
  // columns, so Previous starts in column 36, and 12 + 7 columns later Next starts in column 55.
  // Rows 3 and 10 are blank and carry no colours to check.
  return {
      {1, "\xDE\xDC" + Repeat(' ', 20) + "- Zandrell v1.00a26 Stakka Editor -" + Repeat(' ', 21) + "\xDD",
       Colours({{'8', 22}, {'1', 56}, {'8', 1}})},
      {2,
       " \xDF\xB2" + Repeat('\xDC', 6) + "\xB2\xFE[command:       ]\xFE" + Repeat('\xDC', 10) + "\xFE" +
           Repeat('\xDC', 17) + "\xFE[esc/quit]\xFE\xB2" + Repeat('\xDC', 6) + "\xB2\xDF",
       Colours({{'8', 12}, {'1', 15}, {'8', 32}, {'1', 3}, {'8', 1}, {'1', 4}, {'8', 11}})},
      {3, "", ""},
      {4, "[/] Current #", menuKey + Repeat('1', 9)},
      {5, "[A] User Name" + Repeat(' ', 22) + "[[] Previous" + Repeat(' ', 7) + "[]] Next",
       menuKey + Repeat('1', 31) + menuKey + Repeat('1', 15) + menuKey + Repeat('1', 4)},
      {6, "[B] Lines", menuKey + Repeat('1', 5)},
      {7, "[C] Level", menuKey + Repeat('1', 5)},
      {8, "[D] Score", menuKey + Repeat('1', 5)},
      {9, "[=] Reset Stakka Scores" + Repeat(' ', 12) + "[*] Delete Record",
       menuKey + Repeat('1', 31) + menuKey + Repeat('1', 13)},
      {10, "", ""},
      {11, "\xDF\xFE[" + Repeat(' ', 73) + "]\xFE\xDF", Colours({{'8', 2}, {'1', 75}, {'8', 2}})},
  };
}

// Text must not exceed 80 characters: a negative count would become a huge size in Repeat, and the
// string constructor would throw.
std::string Padded(const std::string& text) { return text + Repeat(' ', 80 - static_cast<int>(text.size())); }

class EditorScreenTest : public DoorTest {
 protected:
  // Editor outlives a single test, so the record and its changed flag are reset here to keep one
  // test's values out of the next.
  void SetUp() override {
    DoorTest::SetUp();
    editor::Editor.currentRecord = editor::ScoreRecord{};
    editor::Editor.recordChanged = false;
  }

  // Fills the shared Editor state first, because ShowRecord takes no arguments and draws what
  // Editor holds. The casts narrow to the field widths, so level must stay within 0 to 255 and
  // lines within 0 to 65535.
  static void Show(std::int16_t number, std::int16_t count, std::string_view name, int level, int lines, int score) {
    editor::Editor.currentNumber = number;
    editor::Editor.recordCount = count;
    editor::Editor.currentRecord.name = name;
    editor::Editor.currentRecord.level = static_cast<std::uint8_t>(level);
    editor::Editor.currentRecord.lines = static_cast<std::uint16_t>(lines);
    editor::Editor.currentRecord.score = score;
    editor::ShowRecord();
  }

  // The low four bits of an attribute are the foreground and bits 4 to 6 the background; bit 7 is
  // masked off. 0x09 gives foreground 9 on background 0.
  static int Foreground(int column, int row) { return AttrAt(column, row) & 0x0F; }
  static int Background(int column, int row) { return (AttrAt(column, row) >> 4) & 0x07; }

  // Values start in column 16, which is index 15 of the row's string.
  static std::string PanelText(int row, int width) {
    return ScreenRow(row).substr(15, static_cast<std::size_t>(width));
  }
};

TEST_F(EditorScreenTest, TemplateRowsAndColoursOnTheLocalScreen) {
  editor::DrawEditorScreen();
  for (const TemplateRow& expected : ExpectedTemplate()) {
    SCOPED_TRACE("row " + std::to_string(expected.row));
    EXPECT_EQ(ScreenRow(expected.row), Padded(expected.text));
    for (std::size_t i = 0; i < expected.colours.size(); ++i) {
      const int column = static_cast<int>(i) + 1;
      // A single digit is parsed in base 16, so colours 10 to 15 could be given as a to f.
      EXPECT_EQ(Foreground(column, expected.row), std::stoi(expected.colours.substr(i, 1), nullptr, 16))
          << "column " << column;
      EXPECT_EQ(Background(column, expected.row), 0) << "column " << column;
    }
  }
  // The template ends with the line end of row 11.
  EXPECT_EQ(pc::Screen().cursorColumn, 1);
  EXPECT_EQ(pc::Screen().cursorRow, 12);
}

// A caller's terminal still full of old text, its cursor on the last row
// (an ECMA-48 terminal keeps it there on the clear): the template clears the
// screen and homes the cursor first, so what the caller sees is the local
// screen.
TEST_F(EditorScreenTest, CallerTerminalFullOfOldTextShowsTheTemplateAlone) {
  testing_support::VtermScreen caller;
  std::string oldScreen;
  // Each row is addressed on its own and filled with 80 characters, which leaves the terminal's
  // cursor on row 24.
  for (int row = 1; row <= 24; ++row) oldScreen += "\x1b[" + std::to_string(row) + ";1H" + Repeat('#', 80);
  caller.FeedCp437(oldScreen);
  editor::DrawEditorScreen();
  caller.FeedCp437(fossil.sent);
  EXPECT_EQ(testing_support::DifferencesFromScreen(caller, pc::Screen(), 1, 24), "");
}

TEST_F(EditorScreenTest, CallerTerminalShowsWhatTheLocalScreenShows) {
  editor::DrawEditorScreen();
  Show(12, 28, "Lady Tetra", 18, 330, 1391005);
  editor::ShowHelp("Stakka level user scored.");
  // ShowHelp leaves the caller's cursor on the help line while the local one stays put, so this
  // second record shows whether the panel positions the caller's cursor itself.
  Show(13, 28, "Zed", 1, 2, -3);
  testing_support::VtermScreen caller;
  caller.FeedCp437(fossil.sent);
  EXPECT_EQ(testing_support::DifferencesFromScreen(caller, pc::Screen(), 1, 24), "");
  editor::ClearHelp();
  // fossil.sent still holds the bytes from the start of the test, so a fresh terminal can replay
  // the whole session with the clearing at its end.
  testing_support::VtermScreen cleared;
  cleared.FeedCp437(fossil.sent);
  EXPECT_EQ(testing_support::DifferencesFromScreen(cleared, pc::Screen(), 1, 24), "");
}

TEST_F(EditorScreenTest, NothingGoesToTheLineInLocalMode) {
  kit::CallerInfo.localMode = true;
  editor::DrawEditorScreen();
  Show(1, 28, "Night Owl", 3, 40, 1200);
  editor::ShowHelp("Total score user earned.");
  editor::ClearHelp();
  EXPECT_EQ(fossil.sent, "");
  // The local screen must still be drawn; otherwise an editor that printed nothing would pass too.
  EXPECT_EQ(ScreenRow(5).substr(15, 9), "Night Owl");
}

TEST_F(EditorScreenTest, RecordPanelInLightGreyAndCursorAtTheCommandPosition) {
  editor::DrawEditorScreen();
  // 40000 lies above 32767, so a signed 16-bit reading of the lines field would show -25536.
  Show(3, 28, "Night Owl", 12, 40000, -5);
  EXPECT_EQ(PanelText(4, 12), "3 of 28     ");
  EXPECT_EQ(PanelText(5, 20), "Night Owl           ");
  EXPECT_EQ(PanelText(6, 11), "40000      ");
  EXPECT_EQ(PanelText(8, 11), "-5         ");
  EXPECT_EQ(PanelText(7, 7), "12     ");
  for (int row = 4; row <= 8; ++row) EXPECT_EQ(AttrAt(16, row), 0x07) << "row " << row;
  // Row 2 has "command:" in columns 13 to 20, so column 22 is the input position one space after
  // it. The escape sequence names the row first.
  EXPECT_EQ(pc::Screen().cursorColumn, 22);
  EXPECT_EQ(pc::Screen().cursorRow, 2);
  EXPECT_TRUE(fossil.sent.ends_with("\x1b[2;22H"));
}

TEST_F(EditorScreenTest, UnsignedFieldsAndABarInsideANameShownAsTheyAre) {
  editor::DrawEditorScreen();
  // The lowest 32-bit score is written as a subtraction because 2147483648 does not fit an int.
  Show(1, 1, "a|07b", 255, 65535, -2147483647 - 1);
  EXPECT_EQ(PanelText(5, 5), "a|07b");
  EXPECT_EQ(PanelText(6, 5), "65535");
  EXPECT_EQ(PanelText(7, 3), "255");
  EXPECT_EQ(PanelText(8, 11), "-2147483648");
  // Column 20 is the b after the bar: it must have the panel's usual light grey, with the
  // characters |07 shown as text.
  EXPECT_EQ(AttrAt(20, 5), 0x07);
}

TEST_F(EditorScreenTest, ShorterValuesWipeLongerOnes) {
  editor::DrawEditorScreen();
  Show(12345, 32767, std::string(36, 'W'), 200, 65000, -1234567);
  Show(1, 32767, "Al", 1, 2, 3);
  // "12345 of 32767" has 14 characters and "1 of 32767" only 10, so four old characters must be
  // blanked. The other fields need the same wiping.
  EXPECT_EQ(PanelText(4, 19), "1 of 32767" + Repeat(' ', 9));
  EXPECT_EQ(PanelText(6, 11), "2" + Repeat(' ', 10));
  EXPECT_EQ(PanelText(7, 8), "1" + Repeat(' ', 7));
  EXPECT_EQ(PanelText(8, 17), "3" + Repeat(' ', 16));
  // The longest score the field takes, then the shortest.
  Show(1, 2, "Al", 1, 2, -2147483647 - 1);
  Show(1, 2, "Al", 1, 2, 0);
  EXPECT_EQ(PanelText(8, 11), "0" + Repeat(' ', 10));
}

TEST_F(EditorScreenTest, NamePanelStopsBeforeThePreviousEntry) {
  editor::DrawEditorScreen();
  const std::string row5 = ScreenRow(5);
  // The name has 36 characters, but the panel has only columns 16 to 35, so the last 16 are not
  // shown.
  Show(1, 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, 0, 0);
  EXPECT_EQ(PanelText(5, 20), "ABCDEFGHIJKLMNOPQRST");
  Show(1, 2, "Bo", 0, 0, 0);
  EXPECT_EQ(PanelText(5, 20), "Bo" + Repeat(' ', 18));
  // Columns 36 onward keep the template's Previous and Next entries.
  EXPECT_EQ(ScreenRow(5).substr(35), row5.substr(35));
  // Comparing text would miss grey blanks written into the gap between the two entries; the
  // attribute shows them.
  for (int column = 36; column <= 62; ++column) EXPECT_NE(AttrAt(column, 5), 0x07) << "column " << column;
}

TEST_F(EditorScreenTest, HelpLineInLightBlueWithTheLocalCursorKept) {
  editor::DrawEditorScreen();
  screen::ConsoleGotoXY(22, 2);
  const std::string longest = "User name for current stakka record";
  ASSERT_EQ(longest.size(), 35u);
  editor::ShowHelp(longest);
  EXPECT_EQ(ScreenRow(11).substr(3, 35), longest);
  EXPECT_EQ(CharAt(39, 11), ' ');
  EXPECT_EQ(AttrAt(4, 11), 0x09);
  EXPECT_EQ(AttrAt(38, 11), 0x09);
  EXPECT_EQ(pc::Screen().cursorColumn, 22);
  EXPECT_EQ(pc::Screen().cursorRow, 2);
  // The template ends in bright black, so the intensity is already on and code 34 alone is enough
  // for light blue.
  EXPECT_TRUE(fossil.sent.ends_with("\x1b[11;4H\x1b[34m" + longest)) << "the caller's cursor is not moved back";
}

TEST_F(EditorScreenTest, ClearHelpBlanksColumns4To75AndMovesBothCursorsBack) {
  editor::DrawEditorScreen();
  screen::ConsoleGotoXY(16, 6);
  editor::ShowHelp("Enter stakka record to jump to.");
  // The space between the brackets runs from column 4 to 76, one more than the 72 blanks reach.
  // Column 76 must therefore keep its attribute.
  const std::uint8_t column76 = AttrAt(76, 11);
  // Emptied so that the last check compares the bytes of ClearHelp alone. They hold no colour
  // code, as the help text's blue is still in force.
  fossil.sent.clear();
  editor::ClearHelp();
  EXPECT_EQ(ScreenRow(11).substr(3, 72), Repeat(' ', 72));
  for (int column = 4; column <= 75; ++column) EXPECT_EQ(AttrAt(column, 11), 0x09) << "column " << column;
  EXPECT_EQ(AttrAt(76, 11), column76);
  EXPECT_EQ(CharAt(77, 11), ']');
  EXPECT_EQ(pc::Screen().cursorColumn, 16);
  EXPECT_EQ(pc::Screen().cursorRow, 6);
  EXPECT_EQ(fossil.sent, "\x1b[11;4H" + Repeat(' ', 72) + "\x1b[6;16H");
}

}  // namespace
