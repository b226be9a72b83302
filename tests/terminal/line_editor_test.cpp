/*
 * Drives the door's line editor with scripted keys and checks the text returned, the cells left on
 * the local screen and the bytes sent to the caller. A run places a fixed field, queues the
 * caller's keys before the editor starts and lets it read them until Enter or ESC ends the edit.
 * The table cases compare results and cells on both screens; the tests after them pin exact escape
 * sequences, colours and keys typed at the local keyboard.
 */
#include "skorpad/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/running_door.h"
#include "terminal/output.h"

namespace {

using testing_support::RunningDoorTest;

constexpr int kFieldColumn = 5, kFieldRow = 3;

class LineEditorTest : public RunningDoorTest {
 protected:
  void SetUp() override {
    RunningDoorTest::SetUp();
    // The kit's own defaults, without the status bar.
    kit::SetDefaultDoorSettings();
    kit::DoorSettings.statusBarEnabled = false;
  }

  // Edits a field placed at column 5 of row 3, the caller typing the keys.
  std::string Edit(const std::string& initial, std::uint8_t maxLength, const std::string& callerKeys,
                   bool useEditColour = false) {
    terminal::DoorGotoXY(kFieldColumn, kFieldRow);
    // Noted after the cursor move, so that the move's own bytes stay out of SentForField and the
    // expected strings begin with the field's drawing.
    fieldStart = fossil.sent.size();
    fossil.Incoming(Esc(callerKeys));
    return terminal::DoorInputLine(initial, maxLength, useEditColour);
  }

  // The field's cells on the local screen, and the one after it.
  static std::string LocalField(std::uint8_t maxLength) {
    // Screen columns count from 1, the string from 0. The extra cell shows whether anything was
    // drawn past the field: with a length of 10 it is column 15.
    return ScreenRow(kFieldRow).substr(kFieldColumn - 1, maxLength + 1);
  }

  // What the caller received from the field's drawing on.
  std::string SentForField() const { return fossil.sent.substr(fieldStart); }

  std::size_t fieldStart = 0;
};

struct EditCase {
  const char* name;
  const char* initial;
  std::uint8_t maxLength;
  const char* keys;  // from the caller, "^" for ESC
  const char* result;
  const char* shown;  // the field and the cell after it
};

class LineEditorKeysTest : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditorKeysTest, EditsTheTextOnBothScreens) {
  const EditCase& c = GetParam();
  EXPECT_EQ(Edit(c.initial, c.maxLength, c.keys), c.result);
  EXPECT_EQ(LocalField(c.maxLength), c.shown);
  EXPECT_EQ(pc::Screen().cursorRow, kFieldRow + 1);
  EXPECT_EQ(pc::Screen().cursorColumn, 1);
  // Keys that a full or zero-length field ignores must be consumed too; a leftover would reach the
  // next read.
  EXPECT_TRUE(fossil.incoming.empty());
  ExpectCallerSeesTheLocalScreen();
}

// The cursor starts behind the text, so two Lefts in "abc" put X before the b: "aXbc". The byte
// 0x7F deletes under the cursor, but behind the text it rubs out to the left like backspace,
// whereas ESC [3~ does nothing there. ESC alone drops the edit: "abcdefghijklmn" is cut to ten
// cells, stands as "abcdefghxy" on the screen, and still comes back with all 14 characters.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorKeysTest,
    ::testing::Values(
        EditCase{"EnterKeepsTheText", "hello", 10, "\r", "hello", "hello      "},
        EditCase{"TypingAppendsUntilTheFieldIsFull", "hello", 10, " world\r", "hello worl", "hello worl "},
        EditCase{"InsertInTheMiddle", "abc", 10, "^[D^[DX\r", "aXbc", "aXbc       "},
        EditCase{"HomeThenType", "abc", 10, "^[HZ\r", "Zabc", "Zabc       "},
        EditCase{"EndAfterHome", "abc", 10, "^[H^[K!\r", "abc!", "abc!       "},
        EditCase{"LeftStopsAtTheStart", "ab", 10, "^[D^[D^[DX\r", "Xab", "Xab        "},
        EditCase{"RightStopsAtTheEnd", "ab", 10, "^[D^[C^[CX\r", "abX", "abX        "},
        EditCase{"UpAndDownAreIgnored", "ab", 10, "^[A^[BX\r", "abX", "abX        "},
        EditCase{"DeleteTheFirst", "abc", 10, "^[H\x7f\r", "bc", "bc         "},
        EditCase{"DeleteInTheMiddle", "abcdef", 10, "^[H^[C\x7f\x7f\r", "adef", "adef       "},
        EditCase{"DeletePastTheEndChangesNothing", "abc", 10, "^[3~^[3~\r", "abc", "abc        "},
        EditCase{"DelPastTheEndRubsOut", "abc", 10, "\x7f\x7f\r", "a", "a          "},
        EditCase{"DelPastTheEndOfAnEmptyField", "", 10, "\x7fx\r", "x", "x          "},
        EditCase{"DeleteOnTheLastCell", "0123456789", 10, "^[D\x7f\r", "012345678", "012345678  "},
        EditCase{"DeleteOnTheLastCellAfterTyping", "ab", 3, "c^[D\x7f\r", "ab", "ab  "},
        EditCase{"BackspaceAtTheEnd", "abc", 10, "\b\b\r", "a", "a          "},
        EditCase{"BackspaceInTheMiddle", "abcd", 10, "^[D^[D\b\r", "acd", "acd        "},
        EditCase{"BackspaceAtTheStartChangesNothing", "abc", 10, "^[H\b\r", "abc", "abc        "},
        EditCase{"BackspaceInAFullField", "0123456789", 10, "\bx\r", "012345678x", "012345678x "},
        EditCase{"CtrlYClearsTheField", "hello", 10, "^[D^[D\x19xy\r", "xy", "xy         "},
        EditCase{"AFullFieldIgnoresKeysInTheMiddle", "0123456789", 10, "^[D^[DX\r", "0123456789", "0123456789 "},
        EditCase{"OtherKeysAreIgnored", "ab", 10, "\x01\t\xff\r", "ab", "ab         "},
        EditCase{"CodePageCharactersAreTyped", "", 10, "\x80\xb3\xfe\r", "\x80\xb3\xfe", "\x80\xb3\xfe        "},
        EditCase{"ALongTextIsCut", "abcdefghijklmn", 10, "\r", "abcdefghij", "abcdefghij "},
        EditCase{"EscReturnsTheWholeInitialText", "abcdefghijklmn", 10, "\b\bxy^", "abcdefghijklmn", "abcdefghxy "},
        EditCase{"NoFieldAtZeroLength", "abc", 0, "abc\r", "", " "}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// X is sent over the old b, then the rest of the text is redrawn between save and restore, which
// leaves the cursor right behind X.
TEST_F(LineEditorTest, DrawsTheFieldWithRelativeMovesOnly) {
  Edit("ab", 4, "^[DX\r");
  EXPECT_EQ(SentForField(), Esc("^[s    ^[uab^[DX^[sb^[u\r\n"));
}

TEST_F(LineEditorTest, DeletePastTheEndSendsNothing) {
  Edit("abc", 10, "^[3~\r");
  EXPECT_EQ(SentForField(), Esc("^[s          ^[uabc\r\n"));
}

// No text is left to move up, so a single blank between save and restore wipes the c and the
// cursor stays on that cell.
TEST_F(LineEditorTest, DeleteOnTheLastCellBlanksIt) {
  Edit("abc", 3, "^[D\x7f\r");
  EXPECT_EQ(SentForField(), Esc("^[s   ^[uabc^[D^[s ^[u\r\n"));
}

// Only the background changes, so 0x07 becomes 0x77 on the field's three cells, while the cell
// after them and the current attribute must read 0x07.
TEST_F(LineEditorTest, TheEditColourIsSetAndRestored) {
  EXPECT_EQ(Edit("ab", 3, "\r", true), "ab");
  EXPECT_EQ(SentForField(), Esc("^[47m^[s   ^[uab^[40m\r\n"));
  for (int column = kFieldColumn; column < kFieldColumn + 3; ++column) EXPECT_EQ(AttrAt(column, kFieldRow), 0x77);
  EXPECT_EQ(AttrAt(kFieldColumn + 3, kFieldRow), 0x07);
  EXPECT_EQ(screen::TextAttribute, 0x07);
  ExpectCallerSeesTheLocalScreen();
}

TEST_F(LineEditorTest, WithoutTheEditColourNoColourIsSent) {
  screen::TextAttribute = 0x1E;
  Edit("ab", 3, "c\r");
  EXPECT_EQ(SentForField(), Esc("^[s   ^[uabc\r\n"));
  EXPECT_EQ(AttrAt(kFieldColumn, kFieldRow), 0x1E);
  EXPECT_EQ(screen::TextAttribute, 0x1E);
}

TEST_F(LineEditorTest, LocalKeysEditAsTheCallersDo) {
  // "abcdef" loses its b to Delete after Home and Right; End and Left then put X before the f,
  // giving "acdeXf".
  for (std::uint8_t scanCode : {71, 77, 83, 79, 75}) keyboard.Extended(scanCode);  // Home Right Delete End Left
  keyboard.Type("X\r");
  terminal::DoorGotoXY(kFieldColumn, kFieldRow);
  const std::string local = terminal::DoorInputLine("abcdef", 10, false);
  const std::string localField = LocalField(10);

  // Without a fresh screen the first run's text would still stand in the field and could satisfy
  // the last comparison by itself.
  pc::ResetScreen();
  EXPECT_EQ(Edit("abcdef", 10, "^[H^[C\x7f^[K^[DX\r"), local);
  EXPECT_EQ(local, "acdeXf");
  EXPECT_EQ(LocalField(10), localField);
}

// F1, Insert, PgUp and Alt-X read as their scan codes 59, 82, 73 and 45
// (";", "R", "I", "-"), F3 as "=": none of them types anything.
TEST_F(LineEditorTest, LocalExtendedKeysWithoutAUseChangeNothing) {
  for (std::uint8_t scanCode : {59, 82, 73, 45, 61}) keyboard.Extended(scanCode);
  keyboard.Type("\r");
  terminal::DoorGotoXY(kFieldColumn, kFieldRow);
  EXPECT_EQ(terminal::DoorInputLine("ab", 10, false), "ab");
  EXPECT_EQ(LocalField(10), "ab         ");
}

}  // namespace
