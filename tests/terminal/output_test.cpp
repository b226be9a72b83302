/*
 * Checks that the door's output calls act on both sides: bytes go to the caller through a
 * recording driver, and the same text, colour or cursor move appears on the local screen. The
 * current text attribute ties the two together, since the sequence sent depends on the attribute
 * in force before the call. Setting the attribute directly or moving the console cursor sends
 * nothing, so the tests use both to choose a starting state. The last tests cover local mode,
 * where the driver must stay untouched, and the redraw of a caller's whole terminal.
 */
#include "terminal/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/running_door.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::RunningDoorTest;

// An attribute holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7, so
// 0x1E is colour 14 on background 1.
struct ColourCase {
  std::uint8_t attribute;
  std::uint8_t colour;
  const char* sent;  // "^" stands for ESC
  std::uint8_t attributeAfter;
};

class OutputTest : public RunningDoorTest {};

class ForegroundTest : public OutputTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ForegroundTest, SendsTheTransitionAndSetsTheLocalForeground) {
  screen::TextAttribute = GetParam().attribute;
  terminal::SetForeground(GetParam().colour);
  EXPECT_EQ(fossil.sent, Esc(GetParam().sent));
  EXPECT_EQ(screen::TextAttribute, GetParam().attributeAfter);
}

// Attributes number red 4 and blue 1 while ANSI has them the other way round, so 12 (bright 4)
// goes out as 1;31 and 9 as 34. The 1 is left out when the old colour is already bright, as from
// 0x0C to 9. Going from bright to dark takes the reset 0, and the background has to be sent along
// again: 0x1E to 6 gives 0;33;44.
INSTANTIATE_TEST_SUITE_P(Transitions, ForegroundTest,
                         ::testing::Values(ColourCase{0x07, 12, "^[1;31m", 0x0C}, ColourCase{0x0C, 9, "^[34m", 0x09},
                                           ColourCase{0x03, 7, "^[37m", 0x07}, ColourCase{0x07, 7, "", 0x07},
                                           // the reset clears the caller's background to its terminal's
                                           // own (white on many): the local one goes with it, black too
                                           ColourCase{0x0C, 4, "^[0;31;40m", 0x04},
                                           ColourCase{0x7F, 0, "^[0;30;47m", 0x70},
                                           ColourCase{0x1E, 6, "^[0;33;44m", 0x16},
                                           // blink is cleared locally; only bits 4-6 are the background
                                           ColourCase{0x8F, 2, "^[0;32;40m", 0x02},
                                           ColourCase{0x87, 12, "^[1;31m", 0x0C},
                                           // above 15: no colour digits, locally the low bits with blink
                                           ColourCase{0x07, 20, "^[1;m", 0x84}));

class BackgroundTest : public OutputTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(BackgroundTest, SendsTheBackgroundAndKeepsForegroundAndBlink) {
  screen::TextAttribute = GetParam().attribute;
  terminal::SetBackground(GetParam().colour);
  EXPECT_EQ(fossil.sent, Esc(GetParam().sent));
  EXPECT_EQ(screen::TextAttribute, GetParam().attributeAfter);
}

// For 0x87 the background reads 8, so asking for 0 still sends 40 although the attribute does not
// change. A colour above 7 has no digits to send and is cut to three bits locally, which turns 9
// into 1.
INSTANTIATE_TEST_SUITE_P(Backgrounds, BackgroundTest,
                         ::testing::Values(ColourCase{0x07, 1, "^[44m", 0x17}, ColourCase{0x07, 2, "^[42m", 0x27},
                                           ColourCase{0x0F, 3, "^[46m", 0x3F}, ColourCase{0x07, 4, "^[41m", 0x47},
                                           ColourCase{0x07, 5, "^[45m", 0x57}, ColourCase{0x07, 6, "^[43m", 0x67},
                                           ColourCase{0x07, 7, "^[47m", 0x77}, ColourCase{0x77, 0, "^[40m", 0x07},
                                           ColourCase{0x17, 1, "", 0x17},
                                           // with blink on the current background reads 8-15
                                           ColourCase{0x87, 0, "^[40m", 0x87}, ColourCase{0x07, 9, "^[m", 0x17}));

TEST_F(OutputTest, CurrentColoursReadTheLocalAttribute) {
  screen::TextAttribute = 0xDA;
  EXPECT_EQ(terminal::CurrentForeground(), 0x0A);
  EXPECT_EQ(terminal::CurrentBackground(), 0x0D);
}

TEST_F(OutputTest, SetColorsSendsForegroundThenBackground) {
  terminal::SetColors(14, 1);
  EXPECT_EQ(fossil.sent, Esc("^[1;33m^[44m"));
  EXPECT_EQ(screen::TextAttribute, 0x1E);
}

struct PipeCase {
  const char* text;
  const char* sent;   // to the caller, "^" for ESC
  const char* shown;  // on the local screen from column 1
  std::uint8_t attributeAfter;
};

class PipeCodeTest : public OutputTest, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(PipeCodeTest, HidesCodesAndChangesColoursOnBothSides) {
  // Starting from 0x03 makes |07 a real change that has to send something.
  screen::TextAttribute = 0x03;
  terminal::DoorPrint(GetParam().text);
  EXPECT_EQ(fossil.sent, Esc(GetParam().sent));
  const std::string shown = GetParam().shown;
  // The blank after the text shows that no part of a hidden code was printed behind it.
  EXPECT_EQ(ScreenRow(1).substr(0, shown.size() + 1), shown + " ");
  EXPECT_EQ(screen::TextAttribute, GetParam().attributeAfter);
}

// A code takes exactly two characters after the pipe: "|123" is colour 12 and then the text 3.
// Numbers 00-15 set the foreground and 16-23 the background, so |19 is background 3, as is |b3.
// |24, |B8 and |A5 vanish without effect, while "|0A" and a pipe with fewer than two characters
// after it are printed as they stand. In "||05" neither pipe is shown and the colour still
// changes.
INSTANTIATE_TEST_SUITE_P(Codes, PipeCodeTest,
                         ::testing::Values(PipeCase{"|07Hi", "^[37mHi", "Hi", 0x07},
                                           PipeCase{"|123", "^[1;31m3", "3", 0x0C}, PipeCase{"|b3", "^[46m", "", 0x33},
                                           PipeCase{"|B7|15x", "^[47m^[1;37mx", "x", 0x7F},
                                           PipeCase{"|16|23", "^[47m", "", 0x73}, PipeCase{"|19", "^[46m", "", 0x33},
                                           PipeCase{"|A5", "", "", 0x03}, PipeCase{"|24", "", "", 0x03},
                                           PipeCase{"|B8", "", "", 0x03}, PipeCase{"|99", "", "", 0x03},
                                           PipeCase{"|0A", "|0A", "|0A", 0x03}, PipeCase{"||05", "^[35m", "", 0x05},
                                           PipeCase{"a|", "a|", "a|", 0x03}, PipeCase{"a|1", "a|1", "a|1", 0x03},
                                           PipeCase{"|14x|", "^[1;33mx|", "x|", 0x0E}, PipeCase{"", "", "", 0x03}));

TEST_F(OutputTest, ColourGoesOutBeforeTheCharactersAfterTheCode) {
  terminal::DoorPrint("a|12b");
  EXPECT_EQ(fossil.sent, Esc("a^[1;31mb"));
  EXPECT_EQ(AttrAt(1, 1), 0x07);
  EXPECT_EQ(AttrAt(2, 1), 0x0C);
}

TEST_F(OutputTest, TheCallerSeesTheLocalColoursAfterAChangeToADarkForeground) {
  // Dark foregrounds after bright ones go through the reset, which drops the caller's background
  // as well. Comparing whole screens shows whether blue, grey and cyan were put back.
  terminal::DoorPrintLn("|B1|14bright |06dark |B7|12on grey |00black |B0|03plain");
  terminal::DoorPrint("|B3|11light |03dark");
  ExpectCallerSeesTheLocalScreen();
}

TEST_F(OutputTest, ZeroBytesAreDroppedOnBothSides) {
  // The length is given because a string built from the bare literal would end at the NUL.
  // ModemWrite reaches the caller alone, hence three copies sent but two on the screen.
  const std::string text("a\0b", 3);
  terminal::DoorWrite(text);
  terminal::DoorPrint(text);
  terminal::ModemWrite(text);
  EXPECT_EQ(fossil.sent, "ababab");
  EXPECT_EQ(ScreenRow(1).substr(0, 5), "abab ");
}

// A driver that takes blocks gets each text in one piece: the runs between
// NUL bytes, and between the colour changes of pipe codes.
TEST_F(OutputTest, TextsGoToTheLineAsBlocks) {
  fossil.takesBlocks = true;
  terminal::DoorWrite(std::string("one\0two", 7));
  terminal::DoorPrint("|12red |03cyan|");
  terminal::DoorGotoXY(5, 3);
  // Going from bright red to dark cyan needs the reset form with its background, and the pipe at
  // the end of the text is no code, so it stays in one block with "cyan".
  const std::vector<std::string> blocks = {"one",   "two",        Esc("^[1;31m"), "red ", Esc("^[0;36;40m"),
                                           "cyan|", Esc("^[3;5H")};
  EXPECT_EQ(fossil.blocks, blocks);
  EXPECT_TRUE(fossil.calls.empty()) << "no transmit call per byte";
  EXPECT_EQ(ScreenRow(1).substr(0, 15), "onetwored cyan|");
}

TEST_F(OutputTest, TheLocalScreenHasTheWholeTextBeforeTheFirstByteGoesOut) {
  std::string screenAtFirstSend;
  // The empty check keeps only the picture from the first driver call. The cursor-right sequence
  // is carried out locally too, so column 4 stays blank: "abc d".
  fossil.onCall = [&](testing_support::RecordingFossil&, const testing_support::RecordingFossil::CallRecord&) {
    if (screenAtFirstSend.empty()) screenAtFirstSend = ScreenRow(1).substr(0, 6);
  };
  terminal::DoorWrite("abc" + Esc("^[C") + "d");
  EXPECT_EQ(screenAtFirstSend, "abc d ");
  EXPECT_EQ(fossil.sent, "abc" + Esc("^[C") + "d");
}

TEST_F(OutputTest, LineEndsAreCutAt255Characters) {
  struct {
    std::size_t length;
    // Text and line end together may take 255 characters: 253 leave room for both bytes, 254 for
    // the carriage return alone, 255 for neither.
    const char* end;
  } cases[] = {{253, "\r\n"}, {254, "\r"}, {255, ""}};
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    for (auto writeLine : {terminal::DoorPrintLn, terminal::DoorWriteLn}) {
      fossil.sent.clear();
      writeLine(text);
      EXPECT_EQ(fossil.sent, text + c.end) << c.length;
    }
  }
}

TEST_F(OutputTest, NewLineAndBell) {
  terminal::DoorWrite("ab");
  terminal::DoorNewLine();
  terminal::DoorBell();
  EXPECT_EQ(fossil.sent, "ab\r\n\a");
  EXPECT_EQ(pc::Screen().cursorRow, 2);
  EXPECT_EQ(pc::Screen().cursorColumn, 1);
}

TEST_F(OutputTest, CursorMovesAreRelativeSequencesOnBothSides) {
  struct {
    bool right;
    std::uint8_t count;
    // Empty for a count of 0, because terminals take a zero count as one; a count of 1 goes out
    // without its number.
    const char* sent;
    int columnAfter;
  } cases[] = {{true, 0, "", 20},  {true, 1, "^[C", 21},  {true, 12, "^[12C", 32},
               {false, 0, "", 20}, {false, 1, "^[D", 19}, {false, 12, "^[12D", 8}};
  for (const auto& c : cases) {
    screen::ConsoleGotoXY(20, 3);
    fossil.sent.clear();
    (c.right ? terminal::CursorRight : terminal::CursorLeft)(c.count);
    EXPECT_EQ(fossil.sent, Esc(c.sent));
    EXPECT_EQ(pc::Screen().cursorColumn, c.columnAfter) << c.sent;
  }
}

TEST_F(OutputTest, SaveAndRestoreCursor) {
  screen::ConsoleGotoXY(7, 4);
  terminal::SaveCursor();
  terminal::DoorWrite("moved");
  terminal::RestoreCursor();
  EXPECT_EQ(fossil.sent, Esc("^[smoved^[u"));
  EXPECT_EQ(pc::Screen().cursorColumn, 7);
  EXPECT_EQ(pc::Screen().cursorRow, 4);
}

// The call takes the column first, the sequence the row; two different numbers make a swap show
// up.
TEST_F(OutputTest, GotoSendsRowFirst) {
  terminal::DoorGotoXY(10, 5);
  EXPECT_EQ(fossil.sent, Esc("^[5;10H"));
  EXPECT_EQ(pc::Screen().cursorColumn, 10);
  EXPECT_EQ(pc::Screen().cursorRow, 5);
}

TEST_F(OutputTest, WithTheStatusBarRow25MovesOnlyTheCallersCursorAndClearLeavesTheBar) {
  // Row 25 lies outside this window, so the local cursor ignores the move and stays on row 3, and
  // the local clear stops at row 24 while 2J wipes the caller's whole terminal.
  screen::ConsoleSetWindow(1, 1, 80, 24);
  pc::Screen().cells[24][0].ch = 'S';
  screen::ConsoleGotoXY(3, 3);
  terminal::DoorGotoXY(1, 25);
  EXPECT_EQ(pc::Screen().cursorRow, 3);
  pc::Screen().cells[0][0].ch = 'T';
  terminal::DoorClearScreen();
  EXPECT_EQ(fossil.sent, Esc("^[25;1H^[40m^[2J^[H"));
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(CharAt(1, 25), 'S');
}

// The caller's too, whose terminal's own background may be white.
TEST_F(OutputTest, ClearScreenClearsInTheCurrentColourAndHomes) {
  screen::TextAttribute = 0x1F;
  terminal::DoorWrite("text");
  terminal::DoorClearScreen();
  // The attribute was set without sending anything, so the clear itself has to send background 1
  // as 44, and do it before 2J for the fill to use it.
  EXPECT_EQ(fossil.sent, "text" + Esc("^[44m^[2J^[H"));
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(AttrAt(80, 25), 0x1F);
  EXPECT_EQ(pc::Screen().cursorColumn, 1);
  EXPECT_EQ(pc::Screen().cursorRow, 1);
}

TEST_F(OutputTest, LocalModeSendsNothingAtAll) {
  kit::CallerInfo.localMode = true;
  terminal::DoorWrite("a");
  terminal::DoorWriteLn("b");
  // The c is printed in 0x0C; the |B1 behind it changes only what follows, so the d comes out in
  // 0x1C.
  terminal::DoorPrint("|12c|B1");
  terminal::DoorPrintLn("d");
  terminal::DoorNewLine();
  terminal::SetColors(7, 0);
  terminal::SaveCursor();
  terminal::CursorRight(2);
  terminal::CursorLeft(1);
  terminal::RestoreCursor();
  terminal::DoorGotoXY(2, 2);
  terminal::DoorBell();
  EXPECT_TRUE(fossil.calls.empty());
  EXPECT_EQ(ScreenRow(1).substr(0, 2), "ab");
  EXPECT_EQ(ScreenRow(2).substr(0, 2), "cd");
  EXPECT_EQ(AttrAt(1, 2), 0x0C);
  EXPECT_EQ(AttrAt(2, 2), 0x1C);
  EXPECT_EQ(screen::TextAttribute, 0x07);
  terminal::DoorClearScreen();
  EXPECT_TRUE(fossil.calls.empty());
  EXPECT_EQ(CharAt(1, 1), ' ');
}

// The redraw gives a caller's terminal, whatever it showed, the local
// window: glyphs and colours (blink too), blank cells left to the clear, the
// cursor and the current colour; a control byte in a cell goes as a blank.
TEST_F(OutputTest, RedrawGivesTheCallerTheLocalWindow) {
  testing_support::VtermScreen caller;
  // A red background, old text and bright yellow are left on the terminal on purpose; none of them
  // may survive the redraw.
  caller.FeedCp437("\x1b[41m\x1b[2J\x1b[5;5Hold text\x1b[1;33m");
  pc::Screen().cells[1][2] = {'A', 0x1E};
  pc::Screen().cells[1][3] = {'B', 0x8C};
  pc::Screen().cells[9][79] = {0xB3, 0x70};
  pc::Screen().cells[2][0] = {0x01, 0x07};
  screen::ConsoleGotoXY(7, 4);
  screen::TextAttribute = 0x2F;
  terminal::ModemRedrawScreen();
  caller.FeedCp437(fossil.sent);
  // The control byte goes out as a blank, so the local cell is made blank too before the two
  // screens are compared.
  pc::Screen().cells[2][0].ch = ' ';
  EXPECT_EQ(testing_support::DifferencesFromScreen(caller, pc::Screen()), "");
  EXPECT_EQ(caller.CursorColumn(), 7);
  EXPECT_EQ(caller.CursorRow(), 4);
  terminal::DoorWrite("x");
  // The emulator has already had the whole redraw, so only the new character is fed. Its colours,
  // 15 on 2, show that the redraw left the caller in the local attribute 0x2F.
  caller.FeedCp437("x");
  EXPECT_EQ(caller.ForegroundAt(7, 4), 15);
  EXPECT_EQ(caller.BackgroundAt(7, 4), 2);
  EXPECT_EQ(fossil.sent.find('\x01'), std::string::npos);
}

}  // namespace
