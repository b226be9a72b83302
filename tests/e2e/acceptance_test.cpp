// Whole editing sessions on the built program, run as a BBS runs it: a copy
// of the sample BBS with a score file of 30 records made here, the local
// console on a pseudo-terminal, and the caller on a pseudo-terminal line, on
// a telnet connection, or absent for a local run. At each checkpoint every
// screen must show the editor picture built here for the record expected,
// and the caller's screen must agree with the local one; at the end the
// score file must hold exactly the edits made.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/bbs_session.h"
#include "support/editor_picture.h"

namespace {

using namespace testing_support::typed;

using namespace std::string_literals;
using testing_support::CallerKind;
using testing_support::CallerLine;
using testing_support::DoorRun;
using testing_support::kScoreRecordSize;
using testing_support::PictureDifferences;
using testing_support::RecordOf;
using testing_support::ScoreFields;
using testing_support::TempBbs;
using testing_support::VtermScreen;

constexpr int kRecords = 30;
const std::string kEsc = "\x1b";
const std::string kLongestName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const std::string kNameHelp = "User name for current stakka record";
const std::string kLinesHelp = "Number of lines scored.";
const std::string kResetQuestion = "Are you sure?";

// Telnet commands a client may send at any time.
const std::string kIacNop = "\xFF\xF1";
const std::string kIacDoEcho = "\xFF\xFD\x01";
const std::string kIacIac = "\xFF\xFF";
const std::string kTerminalType =
    "\xFF\xFA\x18\x00"
    "ANSI\xFF\xF0"s;  // IS "ANSI"
const std::string kCrNul = "\r\0"s;
const std::string kCrLf = "\r\n";
const std::string kGreeting = "\xFF\xFB\x01\xFF\xFB\x03";  // WILL ECHO, WILL SUPPRESS-GO-AHEAD

// Thirty players; among them a bar in a name, the longest name, a negative
// score, a byte 255 in a name (doubled on a telnet line), a level above 127,
// lines above 32767 and code page 437 letters.
std::string ScoreFileBytes() {
  std::string bytes;
  for (int n = 1; n <= kRecords; ++n) {
    std::string name = "Stacker " + std::to_string(n);
    std::uint8_t level = static_cast<std::uint8_t>(n);
    std::uint16_t lines = static_cast<std::uint16_t>(10 * n + 3);
    std::int32_t score = 1000 * n + 7;
    if (n == 1) name = "Night Owl";
    if (n == 2) name = "Pipe|07Dream";
    if (n == 3) name = kLongestName;
    if (n == 4) score = -1200;
    if (n == 5) name = "Pac\xFFMan";
    if (n == 6) level = 200;
    if (n == 7) lines = 40000;
    if (n == 17) name = "\x8Fngstr\x94m";
    // The bytes past the name's length mean nothing; the editor must keep them.
    bytes += testing_support::RecordBytes({name, level, lines, score, '.'});
  }
  return bytes;
}

std::string Described(const std::string& record) {
  const auto fields = testing_support::FieldsOf(record);
  return "\"" + fields.name + "\" level " + std::to_string(fields.level) + " lines " + std::to_string(fields.lines) +
         " score " + std::to_string(fields.score);
}

// Where two score files differ, record by record.
std::string RecordDifferences(const std::string& actual, const std::string& expected) {
  if (actual.size() != expected.size())
    return "size " + std::to_string(actual.size()) + ", wanted " + std::to_string(expected.size()) + "\n";
  std::string report;
  for (int n = 1; n <= static_cast<int>(expected.size()) / kScoreRecordSize; ++n) {
    const std::string want = RecordOf(expected, n);
    const std::string got = RecordOf(actual, n);
    if (got == want) continue;
    const bool sameFields = Described(got) == Described(want);
    report += "record " + std::to_string(n) + ": " + Described(got) + ", wanted " + Described(want) +
              (sameFields ? " (the unused name bytes differ)" : "") + "\n";
  }
  return report;
}

TEST(CallerTerminalTest, SaveAndRestoreMoveTheCursorOnlyAlsoWhenSplitBetweenFeeds) {
  // Saved at column 5 of row 3; abc in red; back to column 5 where X, still
  // in red, overwrites the a.
  const std::string stream =
      "\x1b[3;5H\x1b[s\x1b[31mabc\x1b[u"
      "X";
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE(split);
    VtermScreen caller;
    caller.FeedCp437(stream.substr(0, split));
    caller.FeedCp437(stream.substr(split));
    EXPECT_EQ(caller.RowText(3), "    Xbc");
    EXPECT_EQ(caller.ForegroundAt(5, 3), 4);
    EXPECT_EQ(caller.CursorColumn(), 6);
    EXPECT_EQ(caller.CursorRow(), 3);
  }
}

class AcceptanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bbs.Ready());
    expected = ScoreFileBytes();
    bbs.WriteScores(expected);
  }

  void StartRemote(CallerKind kind) {
    caller = std::make_unique<CallerLine>(kind);
    ASSERT_TRUE(caller->Open());
    run = std::make_unique<DoorRun>(bbs, caller.get());
    ASSERT_TRUE(run->Started());
  }

  void StartLocal() {
    run = std::make_unique<DoorRun>(bbs, nullptr);
    ASSERT_TRUE(run->Started());
    ASSERT_TRUE(run->Pump([&] { return run->LocalRow(5).starts_with("enter your name"); }));
    Press("Tester\r");
  }

  // Keys from the caller, or at the console in a local run.
  void Press(const std::string& keys) {
    if (caller != nullptr) {
      ASSERT_TRUE(caller->Type(keys));
    } else {
      run->Sysop().Write(keys);
    }
  }

  // Waits until every screen shows the text on the help line: the command
  // that shows it has started.
  void WaitForHelp(const std::string& text) {
    ASSERT_TRUE(run->Pump([&] {
      const bool local = run->LocalRow(11).find(text) != std::string::npos;
      return local && (caller == nullptr || run->CallerScreen()->RowText(11).find(text) != std::string::npos);
    })) << text;
  }

  // Every screen shows the editor with record n of the expected file and the
  // cursor at the command position, and the caller's screen is the local one.
  void ExpectShown(int number) {
    const auto picture =
        testing_support::EditorPicture(number, kRecords, testing_support::FieldsOf(RecordOf(expected, number)));
    auto differences = [&] {
      std::string report = PictureDifferences("local", *run->LocalScreen(), *picture);
      if (caller != nullptr) {
        report += PictureDifferences("caller", *run->CallerScreen(), *picture);
        const std::string apart = run->ScreenDifferences();
        if (!apart.empty()) report += "caller against local:\n" + apart;
      }
      return report;
    };
    run->Pump([&] { return differences().empty(); });
    EXPECT_EQ(differences(), "") << "record " << number;
  }

  // The edits, made to the expected file as the editor makes them.
  void SetName(int number, const std::string& name) {
    Edit(number, [&](ScoreFields& f) { f.name = name; });
  }
  void SetLevel(int number, std::uint8_t level) {
    Edit(number, [&](ScoreFields& f) { f.level = level; });
  }
  void SetLines(int number, std::uint16_t lines) {
    Edit(number, [&](ScoreFields& f) { f.lines = lines; });
  }
  void SetScore(int number, std::int32_t score) {
    Edit(number, [&](ScoreFields& f) { f.score = score; });
  }
  void Blank(int number) {
    Edit(number, [](ScoreFields& f) { f = testing_support::kBlankFields; });
  }

  // ESC ends the run with exit code 0, the console restored, the caller's
  // line closed and the expected records in the file.
  void QuitAndExpectTheEdits() {
    Press(kEsc);
    const auto end = run->Wait();
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitCode, 0);
    const termios modes = run->Sysop().Modes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_oflag & OPOST);
    const auto console = run->LocalScreen();
    EXPECT_FALSE(console->AlternateScreen());
    EXPECT_TRUE(console->CursorVisible());
    if (caller != nullptr) {
      EXPECT_TRUE(caller->Closed());
    }
    EXPECT_EQ(RecordDifferences(bbs.ScoreBytes(), expected), "");
  }

  TempBbs bbs;
  std::string expected;
  std::unique_ptr<CallerLine> caller;
  std::unique_ptr<DoorRun> run;

 private:
  void Edit(int number, const std::function<void(ScoreFields&)>& edit) {
    expected = testing_support::WithRecordEdited(expected, number, edit);
  }
};

TEST_F(AcceptanceTest, RemoteSessionOverAPseudoTerminalLine) {
  StartRemote(CallerKind::pseudoTerminal);
  ExpectShown(1);
  Press("]]");
  ExpectShown(3);
  Press("[");
  ExpectShown(2);

  Press("/" + kClearField + "17\r");
  ExpectShown(17);
  Press("a" + kClearField + "Zo\x89 K\x94hler\r" + "b" + kClearField + "4242\r" + "c" + kClearField + "300\r" + "d" +
        kClearField + "-5\r");
  SetName(17, "Zo\x89 K\x94hler");
  SetLines(17, 4242);
  SetLevel(17, 44);  // the low 8 bits of 300
  SetScore(17, -5);
  ExpectShown(17);

  Press("]*");
  Blank(18);
  ExpectShown(18);
  Press("=");
  WaitForHelp(kResetQuestion);
  Press("n");
  ExpectShown(18);

  // The jump reaches the last record; ] there does nothing.
  Press("/" + kClearField + "30\r]");
  ExpectShown(30);
  QuitAndExpectTheEdits();
}

TEST_F(AcceptanceTest, RemoteSessionOverTelnet) {
  StartRemote(CallerKind::telnet);
  ASSERT_TRUE(run->Pump([&] { return caller->Received().size() >= kGreeting.size(); }));
  EXPECT_TRUE(caller->Received().starts_with(kGreeting));
  ExpectShown(1);
  Press("]" + kIacNop + "]" + kIacDoEcho);
  ExpectShown(3);

  // The longest name, edited and left with ESC, is stored whole.
  Press("a");
  WaitForHelp(kNameHelp);
  Press(kEsc);
  ExpectShown(3);

  // Commands inside the numbers and the name are removed; IAC IAC is the
  // byte 255, which the name field does not take. Enter is CR NUL or CR LF.
  Press("/" + kClearField + "2" + kIacNop + "5" + kCrNul);
  ExpectShown(25);
  Press("b" + kClearField + "9" + kTerminalType + "9" + kCrLf + "a" + kClearField + "Ann" + kIacIac + "Bee" + kCrNul);
  SetLines(25, 99);
  SetName(25, "AnnBee");
  ExpectShown(25);

  Press("[*");
  Blank(24);
  ExpectShown(24);

  // A name with the byte 255 reaches the caller doubled.
  Press("/" + kClearField + "5" + kCrLf);
  ExpectShown(5);
  EXPECT_NE(caller->Received().find("Pac\xFF\xFFMan"), std::string::npos);

  // The space bar flips to Yes and back; Enter takes the No.
  Press("=");
  WaitForHelp(kResetQuestion);
  Press("  " + kCrNul);
  ExpectShown(5);

  Press("d" + kClearField + "123456" + kCrNul + "c" + kClearField + "7" + kCrLf);
  SetScore(5, 123456);
  SetLevel(5, 7);
  ExpectShown(5);
  QuitAndExpectTheEdits();
}

TEST_F(AcceptanceTest, LocalSessionAtTheConsole) {
  StartLocal();
  ExpectShown(1);
  Press("/" + kClearField + "12\r");
  ExpectShown(12);
  // The sysop's terminal sends UTF-8: the u with diaeresis is stored as
  // code page 437's 81h.
  Press("a" + kClearField + "J\xC3\xBCrgen\r" + "c" + kClearField + "-1\r");
  SetName(12, "J\x81rgen");
  SetLevel(12, 255);
  ExpectShown(12);

  // Lines typed on, then left with ESC: the value stays.
  Press("b");
  WaitForHelp(kLinesHelp);
  Press("555" + kEsc);
  ExpectShown(12);

  Press("[*");
  Blank(11);
  ExpectShown(11);
  Press("=");
  WaitForHelp(kResetQuestion);
  Press("N");
  ExpectShown(11);

  Press("]]");
  ExpectShown(13);
  QuitAndExpectTheEdits();
}

}  // namespace
