#include "screen/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sysop/sysop_terminal.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/case_name.h"
#include "support/fixture.h"

namespace {

class ReportTest : public testing_support::DoorTest {
 protected:
  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(screen::ConsoleWhereX(), column);
    EXPECT_EQ(screen::ConsoleWhereY(), row);
  }
};

// The fossil error line: the e in cyan, the rest in light cyan, none of the
// code characters shown, then the next line; the local report carries the
// plain words.
TEST_F(ReportTest, ConsolePrintColoursTheFossilErrorLine) {
  screen::TextAttribute = 0x07;
  std::string echoed;
  host::sysop::CaptureReportsForTests(&echoed);
  screen::ConsolePrint("|03e|11rror initializing fossil driver!\r\n");
  host::sysop::CaptureReportsForTests(nullptr);
  const std::string line = "error initializing fossil driver!";
  EXPECT_EQ(ScreenRow(1), line + std::string(80 - line.size(), ' '));
  EXPECT_EQ(AttrAt(1, 1), 0x03);
  for (std::size_t c = 2; c <= line.size(); ++c) EXPECT_EQ(AttrAt(static_cast<int>(c), 1), 0x0B) << "column " << c;
  ExpectCursor(1, 2);
  EXPECT_EQ(echoed, line + "\n");
}

struct BarCase {
  const char* what;
  const char* text;
  const char* shown;
  // Attribute of the last character shown.
  std::uint8_t attr;
};

class ConsolePrintCodeTest : public ReportTest, public ::testing::WithParamInterface<BarCase> {};

// Background red and yellow foreground at the start: codes set only the
// foreground and the blink bit.
TEST_P(ConsolePrintCodeTest, ReadsEveryBarAsACode) {
  const BarCase& c = GetParam();
  // 0x4E is red behind yellow, so a kept background shows as 4 in the high digit, or as C once
  // blink is added.
  screen::TextAttribute = 0x4E;
  screen::ConsolePrint(c.text);
  const std::string shown = c.shown;
  EXPECT_EQ(ScreenRow(1), shown + std::string(80 - shown.size(), ' '));
  ExpectCursor(static_cast<int>(shown.size()) + 1, 1);
  // With nothing shown there is no last character, and its column would be 0, off the screen.
  if (!shown.empty()) {
    EXPECT_EQ(AttrAt(static_cast<int>(shown.size()), 1), c.attr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ConsolePrintCodeTest,
    ::testing::Values(
        BarCase{"not a number gives black", "x|B1y", "xy", 0x40}, BarCase{"16 is blink and black", "x|16y", "xy", 0xC0},
        BarCase{"99 wraps to blink and cyan", "x|99y", "xy", 0xC3}, BarCase{"05 magenta", "x|05y", "xy", 0x45},
        BarCase{"blank then digit", "x| 7y", "xy", 0x47}, BarCase{"digit then blank gives black", "x|7 y", "xy", 0x40},
        BarCase{"hexadecimal", "x|$Ay", "xy", 0x4A}, BarCase{"minus one", "x|-1y", "xy", 0xCF},
        BarCase{"bar after bar", "a||b", "a", 0x4E}, BarCase{"one character at the end", "ab|1", "ab", 0x4E},
        BarCase{"bar at the end", "ab|", "ab", 0x4E}, BarCase{"code alone", "|1", "", 0x4E}),
    testing_support::NamedByWhat());

// The table can only see drawn characters, so the attribute is read directly here. A single digit
// counts as 1, giving 0x41, and a bar with nothing after it counts as 0, giving 0x40.
TEST_F(ReportTest, ConsolePrintCodeAtTheEndStillSetsTheColour) {
  screen::TextAttribute = 0x4E;
  screen::ConsolePrint("ab|1");
  EXPECT_EQ(screen::TextAttribute, 0x41);
  screen::ConsolePrint("|");
  EXPECT_EQ(screen::TextAttribute, 0x40);
}

}  // namespace
