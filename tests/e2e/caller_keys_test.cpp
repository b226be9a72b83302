// Keys as today's terminals send them, typed into each field of the built
// editor: xterm, PuTTY and the Linux console send VT220 and SS3 sequences for
// their editing keys and DEL for Backspace; the sysop's terminal sends
// function keys the line editor has no use for. Each case edits record 1 of
// the sample and checks the bytes stored in STAKKA.DAT and that both screens
// show the editor with the record as stored. Also here: the caller's
// terminal, whatever its cursor position, shows the editor where the local
// screen has it after the clear.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/bbs_session.h"
#include "support/editor_picture.h"

namespace {

using namespace testing_support::typed;

using testing_support::CallerLine;
using testing_support::DoorRun;
using testing_support::EditorPicture;
using testing_support::PictureDifferences;
using testing_support::ScoreFields;
using testing_support::ScreenOf;
using testing_support::TempBbs;
using testing_support::VtermScreen;

constexpr int kSampleRecords = 28;
const ScoreFields kFirstRecord{.name = "Night Owl", .level = 23, .lines = 412, .score = 1984520};

enum class Side { caller, console };

struct KeyCase {
  const char* name;
  Side side;
  char command;        // the field: A name, B lines, C level, D score
  std::string keys;    // typed after the command key, the ending key included
  std::string stored;  // the field's text as the editor stores it
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// The record with the field set from its text, as the editor converts it.
ScoreFields Edited(ScoreFields fields, char command, const std::string& text) {
  if (command == 'A') {
    fields.name = text;
    return fields;
  }
  const long number = std::stol(text);
  if (command == 'B') fields.lines = static_cast<std::uint16_t>(number);
  if (command == 'C') fields.level = static_cast<std::uint8_t>(number);
  if (command == 'D') fields.score = static_cast<std::int32_t>(number);
  return fields;
}

// The field edit that began when the caller had received this much is over:
// the help line is blanked and the panel redrawn.
bool EditIsOver(const CallerLine& caller, std::size_t before) {
  const std::string sent = caller.Received().substr(before);
  return sent.find(std::string(72, ' ')) != std::string::npos && sent.ends_with("\x1b[2;22H");
}

// STAKKA.DAT as first stored with one field of record 1 changed to text.
std::string ScoresWithField(const std::string& sample, char command, const std::string& text) {
  const ScoreFields stored = Edited(kFirstRecord, command, text);
  return testing_support::WithRecordEdited(sample, 1, [&](ScoreFields& f) { f = stored; });
}

// The door started in the sample BBS for a caller on a pseudo-terminal line,
// with settings ("NAME=value") of its own.
class DoorForACaller : public ::testing::Test {
 protected:
  void StartDoor(const std::vector<std::string>& environment = {}) {
    ASSERT_TRUE(bbs.Ready());
    bbs.WriteDoorSys(testing_support::kCallerDoorSys);
    sample = bbs.ScoreBytes();
    ASSERT_TRUE(caller.Open());
    run = std::make_unique<DoorRun>(bbs, &caller, environment);
    ASSERT_TRUE(run->Started());
  }

  TempBbs bbs;
  std::string sample;
  CallerLine caller;
  std::unique_ptr<DoorRun> run;
};

class EditorOnTheLine : public DoorForACaller {
 protected:
  void SetUp() override {
    StartDoor();
    ExpectBothShow(kFirstRecord);
  }

  // Both screens come to show the editor with record 1 as given.
  void ExpectBothShow(const ScoreFields& record) {
    const auto picture = EditorPicture(1, kSampleRecords, record);
    auto differences = [&] {
      return PictureDifferences("local", *run->LocalScreen(), *picture) +
             PictureDifferences("caller", *run->CallerScreen(), *picture);
    };
    run->Pump([&] { return differences().empty(); });
    EXPECT_EQ(differences(), "");
  }
};

class KeySequenceTest : public EditorOnTheLine, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeySequenceTest, StoresWhatTheKeysMeanAndBothScreensShowIt) {
  const KeyCase& c = GetParam();
  const std::size_t before = caller.Received().size();
  ASSERT_TRUE(caller.Type(std::string(1, c.command)));
  // A local key is taken before the caller's: the field is to be open first.
  ASSERT_TRUE(run->Pump([&] { return caller.Received().find("\x1b[s", before) != std::string::npos; }));
  if (c.side == Side::caller) {
    ASSERT_TRUE(caller.Type(c.keys));
  } else {
    run->Sysop().Write(c.keys);
  }
  ASSERT_TRUE(run->Pump([&] { return EditIsOver(caller, before); }));
  ExpectBothShow(Edited(kFirstRecord, c.command, c.stored));
  EXPECT_EQ(bbs.ScoreBytes(), ScoresWithField(sample, c.command, c.stored));
}

const std::string kHome[] = {"\x1b[1~", "\x1b[7~", "\x1b[H", "\x1bOH"};
const std::string kEnd[] = {"\x1b[4~", "\x1b[8~", "\x1b[F", "\x1bOF", "\x1b[K"};
const std::string kDelete = "\x1b[3~";
const std::string kDel = "\x7f";

INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequenceTest,
    ::testing::Values(
        // Home in its four spellings, one per field kind.
        KeyCase{"HomeVt220InTheName", Side::caller, 'A', kHome[0] + "X\r", "XNight Owl"},
        KeyCase{"HomeVt220SevenInTheLines", Side::caller, 'B', kHome[1] + "9\r", "9412"},
        KeyCase{"HomeAnsiInTheLevel", Side::caller, 'C', kHome[2] + "1\r", "123"},
        KeyCase{"HomeSs3ThenDeleteInTheScore", Side::caller, 'D', kHome[3] + kDelete + "9\r", "9984520"},
        // End in its five spellings, each after Home.
        KeyCase{"EndVt220InTheLines", Side::caller, 'B', kHome[0] + kEnd[0] + "5\r", "4125"},
        KeyCase{"EndVt220EightInTheName", Side::caller, 'A', kHome[0] + kEnd[1] + "!\r", "Night Owl!"},
        KeyCase{"EndAnsiInTheLevel", Side::caller, 'C', kHome[0] + kEnd[2] + "1\r", "231"},
        KeyCase{"EndSs3InTheLines", Side::caller, 'B', kHome[0] + kEnd[3] + "5\r", "4125"},
        KeyCase{"EndEraseInLineInTheScore", Side::caller, 'D', kHome[0] + kEnd[4] + kDel + "9\r", "1984529"},
        // Delete at the end has nothing to remove; DEL there rubs out
        // backwards, elsewhere it removes the character under the cursor
        // (DOOR_DEL unset, a code page 437 caller).
        KeyCase{"DeleteAtTheEndChangesNothing", Side::caller, 'B', kDelete + "\r", "412"},
        KeyCase{"DelAtTheEndRubsOut", Side::caller, 'A', kDel + kDel + "\r", "Night O"},
        KeyCase{"DelInsideRemovesUnderTheCursor", Side::caller, 'B', "\x1b[D\x1b[D" + kDel + "\r", "42"},
        KeyCase{"ArrowsInSs3Form", Side::caller, 'B', "\x1bOD\x1bOD\x1bOA\x1bOB\x1bOC7\r", "4172"},
        // Keys the line editor has no use for type nothing.
        KeyCase{"InsertAndPageKeys", Side::caller, 'B', "\x1b[2~\x1b[5~\x1b[6~3\r", "4123"},
        KeyCase{"FunctionKeys", Side::caller, 'A', "\x1bOP\x1bOS\x1b[11~\x1b[15~\x1b[24~s\r", "Night Owls"},
        KeyCase{"OtherCompleteSequences", Side::caller, 'D',
                kClearField + "\x1b[1;5C\x1b[?25h\x1b[200~\x1bOM\x1b[>0c" + "77\r", "77"},
        // ESC and a character that starts no sequence: the character; ESC
        // alone: the edit is left and the value kept.
        KeyCase{"EscapeAndALetter", Side::caller, 'A', "\x1bx\r", "Night Owlx"},
        KeyCase{"EscapeAlone", Side::caller, 'B', "99\x1b", "412"},
        // At the sysop's keyboard.
        KeyCase{"LocalFunctionInsertAndPageKeys", Side::console, 'B', "\x1bOP\x1b[2~\x1b[5~\x1b[6~8\r", "4128"},
        KeyCase{"LocalAltLetterThatIsNoSysopKey", Side::console, 'A', "\x1bx\x1bq.\r", "Night Owl."},
        KeyCase{"LocalEditingKeys", Side::console, 'C', "\x1b[H\x1b[3~\x1b[F0\r", "30"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// What the caller's DEL does by DOOR_DEL, and for auto (the default) by the
// caller's character set and whether it has sent ESC [ 3 ~ for Delete: DEL
// typed at the start, in the middle and at the end of the lines field (412)
// of record 1.
struct DelCase {
  const char* name;
  std::vector<std::string> environment;
  std::string keys;    // typed after B, Enter follows
  std::string stored;  // the field's text as stored
};

void PrintTo(const DelCase& c, std::ostream* out) { *out << c.name; }

class DelSettingTest : public DoorForACaller, public ::testing::WithParamInterface<DelCase> {};

TEST_P(DelSettingTest, StoresWhatTheCallersDelMeans) {
  const DelCase& c = GetParam();
  StartDoor(c.environment);
  ASSERT_TRUE(run->Pump([&] { return run->LocalRow(2).find("command:") != std::string::npos; }));
  const std::size_t before = caller.Received().size();
  ASSERT_TRUE(caller.Type("B" + c.keys + "\r"));
  ASSERT_TRUE(run->Pump([&] { return EditIsOver(caller, before); }));
  EXPECT_EQ(bbs.ScoreBytes(), ScoresWithField(sample, 'B', c.stored));
}

const std::vector<std::string> kDelDeletes{"DOOR_DEL=delete"};
const std::vector<std::string> kDelBackspace{"DOOR_DEL=backspace", "DOOR_CHARSET=cp437"};
const std::vector<std::string> kAutoCp437{"DOOR_DEL=auto"};
const std::vector<std::string> kAutoUtf8{"DOOR_CHARSET=utf8"};
const std::string kDelAtStart = kHome[2] + kDel, kDelInMiddle = "\x1b[D" + kDel, kDelAtEnd = kDel;

INSTANTIATE_TEST_SUITE_P(
    Settings, DelSettingTest,
    ::testing::Values(DelCase{"DeleteAtTheStart", kDelDeletes, kDelAtStart, "12"},
                      DelCase{"DeleteInTheMiddle", kDelDeletes, kDelInMiddle, "41"},
                      DelCase{"DeleteAtTheEnd", kDelDeletes, kDelAtEnd, "412"},
                      DelCase{"BackspaceAtTheStart", kDelBackspace, kDelAtStart, "412"},
                      DelCase{"BackspaceInTheMiddle", kDelBackspace, kDelInMiddle, "42"},
                      DelCase{"BackspaceAtTheEnd", kDelBackspace, kDelAtEnd, "41"},
                      // Unsettled: Delete, but past the end it rubs out.
                      DelCase{"AutoCp437AtTheStart", kAutoCp437, kDelAtStart, "12"},
                      DelCase{"AutoCp437InTheMiddle", kAutoCp437, kDelInMiddle, "41"},
                      DelCase{"AutoCp437AtTheEnd", kAutoCp437, kDelAtEnd, "41"},
                      DelCase{"AutoUtf8AtTheStart", kAutoUtf8, kDelAtStart, "412"},
                      DelCase{"AutoUtf8InTheMiddle", kAutoUtf8, kDelInMiddle, "42"},
                      DelCase{"AutoUtf8AtTheEnd", kAutoUtf8, kDelAtEnd, "41"},
                      // ESC [ 3 ~ at the end of the field removes nothing.
                      DelCase{"AutoAfterDeleteSequenceAtTheStart", kAutoCp437, kDelete + kDelAtStart, "412"},
                      DelCase{"AutoAfterDeleteSequenceInTheMiddle", kAutoCp437, kDelete + kDelInMiddle, "42"},
                      DelCase{"AutoAfterDeleteSequenceAtTheEnd", kAutoCp437, kDelete + kDelAtEnd, "41"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A terminal that follows ECMA-48 leaves its cursor where it was on ESC [ 2 J.
// The caller comes from the BBS's menu with the cursor low on the screen.
class CallerScreenClearTest : public DoorForACaller {};

TEST_F(CallerScreenClearTest, ATerminalThatDoesNotHomeOnTheClearShowsTheLocalScreen) {
  const std::string bbsMenu = "\x1b[2J\x1b[H[M]essages [F]iles [D]oors\r\n" + std::string(18, '\n') + "Door #: ";
  VtermScreen probe;
  probe.FeedCp437(bbsMenu + "\x1b[2J");
  ASSERT_EQ(probe.CursorRow(), 20) << "the terminal is to keep its cursor on the clear";

  StartDoor();
  const auto picture = EditorPicture(1, kSampleRecords, kFirstRecord);
  auto callerScreen = [&] {
    auto screen = std::make_unique<VtermScreen>();
    screen->FeedCp437(bbsMenu + caller.Shown());
    return screen;
  };
  auto differences = [&] {
    return PictureDifferences("local", *run->LocalScreen(), *picture) +
           PictureDifferences("caller", *callerScreen(), *picture);
  };
  run->Pump([&] { return differences().empty(); });
  EXPECT_EQ(differences(), "");
  EXPECT_EQ(callerScreen()->RowText(20), "");
}

// A caller's terminal whose own colours are black on white (xterm's default,
// many desktop terminals): once the door is up, every cell shows the colours
// of the local screen, its black backgrounds included.
TEST_F(CallerScreenClearTest, AWhiteBackgroundTerminalShowsTheBlackOfThePcScreen) {
  StartDoor();
  auto differences = [&] {
    VtermScreen callerScreen;
    callerScreen.SetDefaultColours(0, 7);
    callerScreen.FeedCp437(caller.Shown());
    return testing_support::DifferencesFromScreen(callerScreen, ScreenOf(*run->LocalScreen()), 1, 24);
  };
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(2, "command:", 22, 2); }));
  run->Pump([&] { return differences().empty(); }, 1000);
  EXPECT_EQ(differences(), "");
}

}  // namespace
