// The status bar and help bar on row 25, and the two time limits.
#include "terminal/status_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/startup.h"
#include "host/sysop/sysop_state.h"
#include "kit/multitasker.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/fixture.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

// Gives each test a local caller with 60 minutes and a start at 10:00:00, so a clock time in a
// test reads directly as time used. Tests of what goes over the line turn localMode off. The
// attribute 0x03 is none of the bar's own colours, so a bar that fails to restore it is noticed.
class StatusBarTest : public testing_support::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door::DoorKitInit();
    host::os::RegisterExitHook(nullptr);
    kit::DoorSettings.programName = "Zandrell Stakka Editor";
    kit::CallerInfo.userName = "JOHN SMITH";
    kit::CallerInfo.timeLeftMinutes = 60;
    kit::CallerInfo.localMode = true;
    StartAt(10, 0, 0);
    screen::TextAttribute = 0x03;
  }

  // Both limits count from here: the time used and, as long as no key has been noted, the
  // inactivity. The clock must be set first, since the start is noted from it.
  void StartAt(int hour, int minute, int second) {
    clock.Set(hour, minute, second);
    kit::NoteDoorStart();
  }

  // The clock moves on while a key is seen now and then, so only the time
  // limit can end the run.
  void ActiveAt(int hour, int minute, int second) {
    clock.Set(hour, minute, second);
    kit::NoteActivity(clock.MonotonicMs());
  }

  // For checks that are meant to end the program; both limits end it with exit code 0.
  int CheckExitCode() {
    return ExitCodeOf([] { terminal::CheckTimeLimits(); });
  }

  static std::string Cells(int row, int fromColumn, int count) { return ScreenRow(row).substr(fromColumn - 1, count); }

  // Writes the cells directly, so it works whether or not the window includes row 25, which has
  // index 24.
  static void FillRow25(std::uint8_t ch, std::uint8_t attr) {
    for (pc::Cell& cell : pc::Screen().cells[24]) cell = {ch, attr};
  }
};

TEST_F(StatusBarTest, StatusBarCellByCell) {
  // Of the five and a half minutes used only the whole ones count, so the bar shows 55, starting
  // at column 60.
  clock.Set(10, 5, 30);
  terminal::ShowStatusBar(true);
  const std::string expectedText = " [user] JOHN SMITH" + std::string(9, ' ') + "Zandrell Stakka Editor" +
                                   std::string(3, ' ') + "[time] 55   \xB3 alt-z / help  ";
  ASSERT_EQ(expectedText.size(), 80u);
  EXPECT_EQ(ScreenRow(25), expectedText);
  // b: the first blanks (old foreground), t: text, f: frame, h: hotkey colour.
  const std::string expectedColours =
      "ffhtttft"
      "hhhhhhhhhh" +
      std::string(31, 't') +
      "bbb"
      "fhtttff"
      "hh"
      "fffff"
      "httfhhfbh"
      "ttttt";
  ASSERT_EQ(expectedColours.size(), 80u);
  for (int column = 1; column <= 80; ++column) {
    const char kind = expectedColours[column - 1];
    // The background is 1 throughout. 0x13 keeps the foreground 3 of the attribute from SetUp, so
    // those cells were blanked and then not written again.
    const std::uint8_t attr = kind == 'b' ? 0x13 : kind == 't' ? 0x17 : kind == 'f' ? 0x18 : 0x1F;
    EXPECT_EQ(AttrAt(column, 25), attr) << "column " << column;
  }
  const pc::TextScreen& s = pc::Screen();
  EXPECT_EQ(s.windowTop, 1);
  // The window ends above the bar, so text scrolling in it cannot carry row 25 along.
  EXPECT_EQ(s.windowBottom, 24);
  EXPECT_EQ(s.windowLeft, 1);
  EXPECT_EQ(s.windowRight, 80);
  EXPECT_EQ(screen::TextAttribute, 0x03);
  EXPECT_TRUE(s.cursorVisible);
}

TEST_F(StatusBarTest, ColoursComeFromTheSettings) {
  kit::DoorSettings.statusBarBackground = 4;
  kit::DoorSettings.statusBarFrame = 2;
  kit::DoorSettings.statusBarText = 14;
  kit::DoorSettings.statusBarHotkey = 9;
  terminal::ShowStatusBar(true);
  // Columns 2 to 4 hold "[", "u" and "s", one each in the frame, hotkey and text colour; on
  // background 4 that makes 0x42, 0x49 and 0x4E.
  EXPECT_EQ(AttrAt(2, 25), 0x42);
  EXPECT_EQ(AttrAt(3, 25), 0x49);
  EXPECT_EQ(AttrAt(4, 25), 0x4E);
}

TEST_F(StatusBarTest, LongUserNameCoversTheProgramName) {
  kit::CallerInfo.userName = std::string(30, 'U');
  terminal::ShowStatusBar(true);
  // The program name starts at column 28, and thirty letters from column 9 reach column 38. Its
  // first eleven characters are covered, and the next two are the "ak" of "Stakka".
  EXPECT_EQ(Cells(25, 9, 32), std::string(30, 'U') + "ak");
}

TEST_F(StatusBarTest, CursorGoesBackInTheNewWindow) {
  screen::ConsoleGotoXY(5, 3);
  screen::TextAttribute = 0x4E;
  terminal::ShowStatusBar(true);
  EXPECT_EQ(screen::ConsoleWhereX(), 5);
  EXPECT_EQ(screen::ConsoleWhereY(), 3);
  EXPECT_EQ(screen::TextAttribute, 0x4E);

  screen::ConsoleSetWindow(1, 1, 80, 25);
  screen::ConsoleGotoXY(10, 25);
  terminal::ShowStatusBar(true);  // row 25 lies outside the new window
  // Column 10 of row 25 cannot be taken up again in a window of 24 rows, so the cursor ends at the
  // window's top left corner.
  EXPECT_EQ(screen::ConsoleWhereX(), 1);
  EXPECT_EQ(screen::ConsoleWhereY(), 1);
}

TEST_F(StatusBarTest, RemovingTheBarGivesTheWholeScreenBack) {
  terminal::ShowStatusBar(true);
  screen::ConsoleGotoXY(7, 4);
  screen::TextAttribute = 0x2F;
  terminal::ShowStatusBar(false);
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
  // The freed row is cleared in 0x03, not in the 0x2F in force when the bar is removed, and 0x2F
  // must still be current afterwards.
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(AttrAt(column, 25), 0x03) << "column " << column;
  EXPECT_EQ(pc::Screen().windowBottom, 25);
  EXPECT_EQ(screen::ConsoleWhereX(), 7);
  EXPECT_EQ(screen::ConsoleWhereY(), 4);
  EXPECT_EQ(screen::TextAttribute, 0x2F);
}

TEST_F(StatusBarTest, HelpBarLeavesColumn80) {
  terminal::ShowStatusBar(true);
  // A marker in column 80 of row 25, which would be lost if the help bar's padding ran one cell
  // too far.
  pc::Screen().cells[24][79] = {'X', 0x4E};
  screen::ConsoleGotoXY(3, 3);
  terminal::ShowHelpBar();
  const std::string bar = "  alt-c / chat  \xB3  alt-h / hangup  \xB3  alt-k / kick  \xB3  alt-z / return ";
  EXPECT_EQ(ScreenRow(25), bar + std::string(9, ' ') + "X");
  for (int column = 1; column <= 79; ++column) EXPECT_EQ(AttrAt(column, 25), 0x17) << "column " << column;
  EXPECT_EQ(AttrAt(80, 25), 0x4E);
  EXPECT_TRUE(kit::DoorState.helpBarShown);
  EXPECT_EQ(screen::ConsoleWhereX(), 3);
  EXPECT_EQ(screen::TextAttribute, 0x03);
}

TEST_F(StatusBarTest, DisabledBarLeavesRow25AndTheWindowAlone) {
  kit::DoorSettings.statusBarEnabled = false;
  // With the row filled beforehand, drawing by either the help bar or the minutes would show. The
  // minutes are still counted, 59 after one minute, although nothing displays them.
  FillRow25('#', 0x70);
  terminal::ShowHelpBar();
  clock.Set(10, 1, 0);
  terminal::CheckTimeLimits();
  EXPECT_EQ(ScreenRow(25), std::string(80, '#'));
  EXPECT_EQ(AttrAt(60, 25), 0x70);
  EXPECT_FALSE(kit::DoorState.helpBarShown);
  EXPECT_EQ(kit::DoorState.shownMinutesLeft, 59);
  EXPECT_EQ(pc::Screen().windowBottom, 25);
}

TEST_F(StatusBarTest, MinutesAreRedrawnOnlyWhenTheyChange) {
  terminal::ShowStatusBar(true);
  terminal::CheckTimeLimits();  // start-up left 0 as the minutes shown
  EXPECT_EQ(Cells(25, 60, 4), "60  ");
  EXPECT_EQ(kit::DoorState.shownMinutesLeft, 60);
  // Marks the first of the minutes cells: at 10:00:59 there are still 60 minutes left and the X
  // must survive, at 10:01:00 the change to 59 must overwrite it.
  pc::Screen().cells[24][59] = {'X', 0x07};
  clock.Set(10, 0, 59);
  terminal::CheckTimeLimits();
  EXPECT_EQ(CharAt(60, 25), 'X');
  clock.Set(10, 1, 0);
  kit::NoteActivity(clock.MonotonicMs());
  terminal::CheckTimeLimits();
  // Four cells are written for the number, so a shorter one, such as 9 after 10, leaves no digit
  // behind.
  EXPECT_EQ(Cells(25, 60, 4), "59  ");
  for (int column = 60; column <= 63; ++column) EXPECT_EQ(AttrAt(column, 25), 0x1F);
  EXPECT_EQ(screen::TextAttribute, 0x03);
}

TEST_F(StatusBarTest, MinutesAreNotDrawnOverTheHelpBarButStillFollowed) {
  terminal::ShowStatusBar(true);
  terminal::ShowHelpBar();
  const std::string helpBar = ScreenRow(25);
  clock.Set(10, 2, 0);
  terminal::CheckTimeLimits();
  EXPECT_EQ(ScreenRow(25), helpBar);
  // The count goes on under the help bar: two minutes used leave 58, though the row still shows
  // the help text.
  EXPECT_EQ(kit::DoorState.shownMinutesLeft, 58);
}

TEST_F(StatusBarTest, TimeUpAtTheFirstKeyWaitWhenNoTimeIsLeft) {
  kit::CallerInfo.timeLeftMinutes = 0;
  kit::CallerInfo.localMode = false;
  // A key already waiting must not save the run: the limit takes effect before the key is
  // returned.
  keyboard.Type("x");
  EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 0);
  EXPECT_EQ(ScreenRow(1).substr(0, 39), "Sorry, time's up!  Returning to BBS ...");
  // Both parts of the message are looked for without their first letter, so bytes sent between
  // that letter and the rest do not matter.
  EXPECT_NE(fossil.sent.find("orry, time's up!  "), std::string::npos);
  const std::size_t end = fossil.sent.find("eturning to BBS ...\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(fossil.sent.find('\a', end), std::string::npos);
}

// A caller who reads nothing: while the door waits for room on the line,
// the time limit still ends the run in its minute.
TEST_F(StatusBarTest, TheTimeLimitEndsAWaitForRoomOnTheLine) {
  kit::CallerInfo.timeLeftMinutes = 1;
  kit::CallerInfo.localMode = false;
  fossil.lineFull = true;
  const std::uint64_t start = clock.now;
  EXPECT_EQ(ExitCodeOf([] { terminal::DoorWrite("x"); }), 0);
  EXPECT_GE(clock.now - start, 60000u);
  // The minute itself is 60000 ms. The second allowed on top also covers the farewell, which finds
  // the line just as full and must not start another long wait.
  EXPECT_LT(clock.now - start, 61000u);
  // The x stands on the local screen although it never reached the caller. It pushes the message
  // one column to the right, so the 39 cells end after two of the three dots.
  EXPECT_EQ(ScreenRow(1).substr(0, 39), "xSorry, time's up!  Returning to BBS ..");
  EXPECT_EQ(fossil.sent, "");
}

TEST_F(StatusBarTest, TimeRunsOutWhenTheWholeMinutesReachTheLimit) {
  // Counted from 10:00:00. At 10:09:59 nine whole minutes are used and 1 of 10 is left, one second
  // later none is. Of 999 minutes, noon has used 120 and leaves 879.
  const struct {
    int timeLeft;
    int hour, minute, second;
    int minutesLeft;
  } cases[] = {{10, 10, 9, 59, 1}, {10, 10, 10, 0, 0}, {90, 11, 29, 59, 1}, {90, 11, 30, 0, 0}, {999, 12, 0, 0, 879}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.timeLeft << " at " << c.hour << ":" << c.minute << ":" << c.second);
    kit::CallerInfo.timeLeftMinutes = static_cast<std::uint16_t>(c.timeLeft);
    // Notes activity as well as the time, or the inactivity limit would end the run before the
    // time limit is reached.
    ActiveAt(c.hour, c.minute, c.second);
    EXPECT_EQ(terminal::MinutesLeft(), c.minutesLeft);
    if (c.minutesLeft == 0) {
      EXPECT_EQ(CheckExitCode(), 0);
    } else {
      terminal::CheckTimeLimits();
    }
  }
}

TEST_F(StatusBarTest, TimeIsUpWhenTheFirstCheckComesAfterTheLastMinute) {
  kit::CallerInfo.timeLeftMinutes = 5;
  // Seven whole minutes are used out of five. No check fell on the minute when the time ran out,
  // so being past the limit must count like reaching it.
  ActiveAt(10, 7, 30);
  EXPECT_EQ(CheckExitCode(), 0);
}

TEST_F(StatusBarTest, RunAcrossMidnight) {
  // The 30 minutes run until 0:20:00. At 23:59:59 nine are used and 21 left, at 0:10:00 twenty are
  // used and 10 left, so passing midnight must not make the time used negative.
  StartAt(23, 50, 0);
  kit::CallerInfo.timeLeftMinutes = 30;
  ActiveAt(23, 59, 59);
  EXPECT_EQ(terminal::MinutesLeft(), 21);
  ActiveAt(0, 10, 0);
  EXPECT_EQ(terminal::MinutesLeft(), 10);
  terminal::CheckTimeLimits();
  ActiveAt(0, 19, 59);
  terminal::CheckTimeLimits();
  ActiveAt(0, 20, 0);
  EXPECT_EQ(CheckExitCode(), 0);
}

TEST_F(StatusBarTest, InactivityAfterFiveWholeMinutes) {
  clock.Set(10, 4, 59);
  terminal::CheckTimeLimits();
  clock.Set(10, 5, 0);
  EXPECT_EQ(CheckExitCode(), 0);
  EXPECT_EQ(ScreenRow(1).substr(0, 34), "inactivity timeout, hanging up ...");
  EXPECT_EQ(screen::ConsoleWhereY(), 2);
}

TEST_F(StatusBarTest, AKeySeenStartsTheInactivityCountAgain) {
  clock.Set(10, 3, 0);
  keyboard.Type("x");
  EXPECT_TRUE(terminal::DoorKeyPressed());
  // Removed so that a later look cannot see the x again and start the count at a later time.
  keyboard.keys.clear();
  // Counted from the key at 10:03:00 this is one second short of five minutes; counted from the
  // start the limit would long be over.
  clock.Set(10, 7, 59);
  terminal::CheckTimeLimits();
  clock.Set(10, 8, 0);
  EXPECT_EQ(CheckExitCode(), 0);
}

TEST_F(StatusBarTest, InactivityAcrossMidnight) {
  StartAt(23, 58, 0);
  // One second short of five minutes after 23:58:00, on the other side of midnight.
  clock.Set(0, 2, 59);
  terminal::CheckTimeLimits();
  clock.Set(0, 3, 0);
  EXPECT_EQ(CheckExitCode(), 0);
}

TEST_F(StatusBarTest, InactivityLimitOfZeroOrLessEndsAtOnce) {
  // The clock has not moved since the start, and zero minutes without a key already meet a limit
  // of 0 or below.
  for (std::int16_t limit : {0, -1}) {
    kit::DoorSettings.inactivityMinutes = limit;
    EXPECT_EQ(CheckExitCode(), 0) << limit;
  }
}

TEST_F(StatusBarTest, InactivityLimitIsASetting) {
  kit::DoorSettings.inactivityMinutes = 10;
  clock.Set(10, 9, 59);
  terminal::CheckTimeLimits();
  clock.Set(10, 10, 0);
  EXPECT_EQ(CheckExitCode(), 0);
}

}  // namespace

// A key wait with nothing to do sleeps in the idle wait, which wakes at the
// next whole second of the clock: the minutes shown change, and the limits
// end the run, at the very second they fall due.
class SleepingKeyWaitTest : public StatusBarTest {
 protected:
  // Notes the minutes shown on every look for a key.
  struct WatchingKeyboard : testing_support::ScriptedKeyboard {
    explicit WatchingKeyboard(testing_support::FakeClock& watched) : clock(watched) {}
    bool KeyWaiting() override {
      const std::string minutes = Cells(25, 60, 2);
      // Only a change is noted, together with the clock's time, so repeated looks within a minute
      // add nothing. The empty starting value makes the first look add an entry.
      if (minutes != shown) changes.push_back({minutes, clock.now});
      shown = minutes;
      return ScriptedKeyboard::KeyWaiting();
    }
    testing_support::FakeClock& clock;
    std::string shown;
    std::vector<std::pair<std::string, std::uint64_t>> changes;
  };

  void SetUp() override {
    StatusBarTest::SetUp();
    host::sysop::SetKeyboard(&watching);
    kit::DetectMultitasker();  // plain DOS: every idle call is the idle wait
    terminal::ShowStatusBar(true);
  }

  // Milliseconds since midnight, the scale of clock.now: 10:02:00 is 602 minutes, 36120 seconds,
  // 36120000 ms. The ull suffix makes the arithmetic 64 bits wide.
  static std::uint64_t At(int hour, int minute, int second) { return ((hour * 60ull + minute) * 60 + second) * 1000; }

  WatchingKeyboard watching{clock};
};

TEST_F(SleepingKeyWaitTest, TheMinutesChangeAndTheTimeRunsOutAtTheirSecond) {
  kit::CallerInfo.timeLeftMinutes = 2;
  kit::DoorSettings.inactivityMinutes = 10;
  EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 0);
  EXPECT_EQ(clock.now, At(10, 2, 0));
  EXPECT_EQ(ScreenRow(1).substr(0, 17), "Sorry, time's up!");
  // SetUp drew the bar with 60, yet the first look already finds 2, so the minutes are redrawn
  // before the keyboard is asked. There is no entry for 0, because the run ends before another
  // look.
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"2 ", At(10, 0, 0)}, {"1 ", At(10, 1, 0)}};
  EXPECT_EQ(watching.changes, expected);
}

TEST_F(SleepingKeyWaitTest, InactivityEndsTheRunAtItsSecond) {
  kit::DoorSettings.inactivityMinutes = 1;
  clock.Set(10, 0, 0, 37);  // a key last seen at a hundredth past the second
  kit::NoteActivity(clock.MonotonicMs());
  EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 0);
  // The fraction of a second is dropped: the run ends one minute after 10:00:00, not one minute
  // after the exact moment of the key.
  EXPECT_EQ(clock.now, At(10, 1, 0));
  EXPECT_EQ(ScreenRow(1).substr(0, 18), "inactivity timeout");
}

// Idle for ten minutes, the door wakes once a minute: the minutes shown
// change, and the inactivity limit ends the run, at their second.
TEST_F(SleepingKeyWaitTest, AnIdleDoorWakesOnceAMinute) {
  kit::DoorSettings.inactivityMinutes = 10;
  EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 0);
  EXPECT_EQ(clock.now, At(10, 10, 0));
  EXPECT_EQ(ScreenRow(1).substr(0, 18), "inactivity timeout");
  EXPECT_EQ(clock.sleeps, std::vector<int>(10, 60000));
  std::vector<std::pair<std::string, std::uint64_t>> expected = {{"60", At(10, 0, 0)}};
  // Adds 59 down to 51; at the tenth minute the run ends before a look could find 50.
  for (int minute = 1; minute < 10; ++minute) expected.push_back({std::to_string(60 - minute), At(10, minute, 0)});
  EXPECT_EQ(watching.changes, expected);
}

// A headless door that nobody watches shows its bar to no one: it sleeps
// until a limit is due, the time up or the inactivity end, whichever comes
// first, and ends the run at its second.
TEST_F(SleepingKeyWaitTest, AnUnseenDoorSleepsUntilALimitIsDue) {
  struct Case {
    int timeLeft, inactivity, endMinute;
    const char* message;
  };
  host::sysop::DecideSysopMode(false);
  for (const Case& c : {Case{3, 10, 3, "Sorry, time's up!"}, Case{60, 10, 10, "inactivity timeout"}}) {
    SCOPED_TRACE(c.message);
    StartAt(10, 0, 0);
    const std::uint64_t start = clock.now;
    // Removes the message of the case before, which would otherwise still stand in row 1 where
    // this case looks for its own.
    screen::ConsoleClearWindow();
    clock.sleeps.clear();
    kit::CallerInfo.timeLeftMinutes = static_cast<std::uint16_t>(c.timeLeft);
    kit::DoorSettings.inactivityMinutes = static_cast<std::int16_t>(c.inactivity);
    EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 0);
    EXPECT_EQ(clock.now - start, c.endMinute * 60000u);
    // One single sleep up to the nearer limit, 180000 ms for three minutes, with no waking in
    // between to redraw the minutes.
    EXPECT_EQ(clock.sleeps, std::vector<int>(1, c.endMinute * 60000));
    EXPECT_EQ(ScreenRow(1).substr(0, std::string(c.message).size()), c.message);
  }
}

// The wall clock stepped by an hour either way in the middle of the wait
// (daylight saving, a sysop setting the clock): neither limit moves.
TEST_F(SleepingKeyWaitTest, AWallClockStepMovesNeitherLimit) {
  struct Case {
    const char* what;
    int timeLeft, inactivity, endMinute;
    const char* message;
  };
  for (const std::int64_t step : {3600000ll, -3600000ll}) {
    for (const Case& c :
         {Case{"time up", 3, 10, 3, "Sorry, time's up!"}, Case{"inactivity", 60, 2, 2, "inactivity timeout"}}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", stepped by " << step << " ms");
      // The sleep hook takes 0 to mean that the clock has not been stepped yet, so each case must
      // put it back, and before StartAt notes the new start.
      clock.wallStep = 0;
      StartAt(10, 0, 0);
      const std::uint64_t start = clock.now;
      screen::ConsoleClearWindow();
      kit::CallerInfo.timeLeftMinutes = static_cast<std::uint16_t>(c.timeLeft);
      kit::DoorSettings.inactivityMinutes = static_cast<std::int16_t>(c.inactivity);
      // Steps the clock in the first sleep only; later ones find wallStep set and add nothing. The
      // step is captured by value because the hook stays in the clock after the loop has moved on.
      clock.onSleep = [step](testing_support::FakeClock& fake) {
        if (fake.wallStep == 0) fake.StepWallClock(step);
      };
      EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 0);
      // Time that really passed, without the step. By the wall clock, an hour forward would count
      // as 60 minutes used, and an hour back would put the end off by as much.
      EXPECT_EQ(clock.now - start, c.endMinute * 60000u);
      EXPECT_EQ(ScreenRow(1).substr(0, std::string(c.message).size()), c.message);
    }
  }
}
