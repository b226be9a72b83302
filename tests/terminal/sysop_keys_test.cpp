#include "terminal/sysop_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "door/startup.h"
#include "host/line/fossil_driver.h"
#include "host/os/exit.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/fixture.h"
#include "support/vterm_screen.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/status_bar.h"

namespace {

using namespace host::line::fossil;

using testing_support::RecordingFossil;

constexpr std::uint8_t kAltC = 46, kAltH = 35, kAltK = 37, kAltZ = 44;

// The text of a byte stream with its ESC [ ... sequences taken out.
std::string WithoutEscapes(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      continue;
    }
    text.push_back(bytes[i]);
  }
  return text;
}

// A row of a screen copy as text.
std::string RowOf(const pc::TextScreen& screen, int row) {
  std::string text;
  for (const pc::Cell& cell : screen.cells[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class SysopKeysTest : public testing_support::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door::DoorKitInit();
    host::os::RegisterExitHook(nullptr);
    kit::CallerInfo.userName = "Jane Caller";
    kit::CallerInfo.timeLeftMinutes = 60;
    clock.Set(12, 0, 0);
    kit::NoteDoorStart();
  }

  // A conversation in turns: each turn is the keys of one side, handed over
  // only when the keys of the turn before have all been read, so the order of
  // the two sides is the script's.
  void Script(std::vector<std::pair<bool, std::string>> turns) {
    pending.assign(turns.begin(), turns.end());
    fossil.onCall = [this](RecordingFossil&, const RecordingFossil::CallRecord&) { NextTurnWhenIdle(); };
    NextTurnWhenIdle();
  }
  // A sysop's extended key as keyboard bytes.
  static std::string Alt(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

  std::deque<std::pair<bool, std::string>> pending;

 private:
  void NextTurnWhenIdle() {
    if (pending.empty() || !keyboard.keys.empty() || !fossil.incoming.empty()) return;
    const auto [local, keys] = pending.front();
    pending.pop_front();
    if (local) {
      keyboard.Type(keys);
    } else {
      fossil.Incoming(keys);
    }
  }
};

// --- Alt-H ---

TEST_F(SysopKeysTest, HangUpInLocalModeEndsAtOnceWithoutTheLine) {
  kit::CallerInfo.localMode = true;
  EXPECT_EQ(ExitCodeOf([] { terminal::HandleSysopKey(kAltH); }), 0);
  EXPECT_TRUE(kit::DoorState.hangUpRequested);
  EXPECT_TRUE(fossil.calls.empty());
  EXPECT_TRUE(clock.delays.empty());
}

struct HangUpCase {
  const char* name;
  bool carrierFallsWithDtr;
  std::vector<std::string> events;
};

class HangUpOnLineTest : public SysopKeysTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpOnLineTest, DriverCallsAndWaitsInOrder) {
  std::vector<std::string> events;
  fossil.onCall = [&](RecordingFossil& f, const RecordingFossil::CallRecord& c) {
    if (c.function == kSetDtr) {
      events.push_back(c.al ? "dtr on" : "dtr off");
      if (!c.al && GetParam().carrierFallsWithDtr) f.carrier = false;
    } else if (c.function == kStatus) {
      events.push_back("status");
    } else if (c.function == kTransmitNoWait) {
      if (events.empty() || events.back().rfind("send ", 0) != 0) events.push_back("send ");
      events.back().push_back(static_cast<char>(c.al));
    } else {
      events.push_back("call " + std::to_string(c.function));
    }
  };
  clock.onDelay = [&](testing_support::FakeClock& c) { events.push_back("wait " + std::to_string(c.delays.back())); };

  EXPECT_EQ(ExitCodeOf([] { terminal::HandleSysopKey(kAltH); }), 0);
  EXPECT_EQ(events, GetParam().events);
  EXPECT_TRUE(kit::DoorState.hangUpRequested);
  EXPECT_EQ(TrimRight(ScreenRow(1)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Carrier, HangUpOnLineTest,
    ::testing::Values(HangUpCase{"ModemKeepsCarrier",
                                 false,
                                 {"dtr off", "wait 2000", "status", "send +++", "wait 1000", "send ATH0\r", "wait 1000",
                                  "dtr off"}},
                      HangUpCase{"CarrierFallsWithDtr", true, {"dtr off", "wait 2000", "status", "dtr off"}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// --- Alt-K ---

TEST_F(SysopKeysTest, KickShowsTheMessageOnBothSidesThenEnds69) {
  EXPECT_EQ(ExitCodeOf([] { terminal::HandleSysopKey(kAltK); }), 69);
  EXPECT_EQ(WithoutEscapes(fossil.sent), "% returning to bbs %\r\n");
  EXPECT_EQ(TrimRight(ScreenRow(1)), "% returning to bbs %");
  EXPECT_EQ(fossil.Functions().back(), kTransmitNoWait);  // nothing after the message's last byte
}

// --- Alt-Z ---

TEST_F(SysopKeysTest, AltZShowsTheHelpBarThenRedrawsTheStatusBarInFull) {
  terminal::ShowStatusBar(true);

  terminal::HandleSysopKey(kAltZ);
  EXPECT_TRUE(kit::DoorState.sysopKeyHandled);
  EXPECT_TRUE(kit::DoorState.helpBarShown);
  EXPECT_EQ(ScreenRow(25).substr(0, 17), "  alt-c / chat  \xb3");

  clock.Advance(3 * 60 * 1000);
  kit::NoteActivity(clock.MonotonicMs());
  terminal::CheckTimeLimits();
  EXPECT_EQ(ScreenRow(25).substr(0, 17), "  alt-c / chat  \xb3");

  terminal::HandleSysopKey(kAltZ);
  EXPECT_TRUE(kit::DoorState.sysopKeyHandled);
  EXPECT_FALSE(kit::DoorState.helpBarShown);
  const std::string row = ScreenRow(25);
  EXPECT_EQ(row.substr(8, 11), "Jane Caller");
  EXPECT_EQ(row.substr(59, 3), "57 ");
  std::vector<std::uint8_t> attrs;
  for (int column = 1; column <= 80; ++column) attrs.push_back(AttrAt(column, 25));

  terminal::ShowStatusBar(true);  // a fresh bar: the redraw left nothing of the help bar
  EXPECT_EQ(ScreenRow(25), row);
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(AttrAt(column, 25), attrs[column - 1]) << column;
  EXPECT_TRUE(fossil.sent.empty());
}

TEST_F(SysopKeysTest, AltZDoesNothingWithTheStatusBarOff) {
  kit::DoorSettings.statusBarEnabled = false;
  for (int press = 0; press < 2; ++press) {
    terminal::HandleSysopKey(kAltZ);
    EXPECT_TRUE(kit::DoorState.sysopKeyHandled);
    EXPECT_FALSE(kit::DoorState.helpBarShown);
    EXPECT_EQ(TrimRight(ScreenRow(25)), "");
  }
}

// --- other keys ---

TEST_F(SysopKeysTest, OtherExtendedLocalKeysReachTheCallerAsScanCodes) {
  for (std::uint8_t scanCode : {59, 68, 73, 133, 134, 16, 30, 50}) {
    kit::DoorState.sysopKeyHandled = true;
    terminal::HandleSysopKey(scanCode);
    EXPECT_FALSE(kit::DoorState.sysopKeyHandled) << int(scanCode);

    keyboard.Extended(scanCode);
    EXPECT_EQ(terminal::DoorGetKey(), scanCode);
  }
  EXPECT_TRUE(fossil.sent.empty());
  EXPECT_EQ(TrimRight(ScreenRow(1)), "");
}

// --- the chat ---

// DOOR_DEL names what DEL means in a field; in the chat it rubs out whatever
// it says.
TEST_F(SysopKeysTest, ChatRubsOutWithDelAlsoWhenDelIsDelete) {
  setenv("DOOR_DEL", "delete", 1);
  Script({{true, Alt(kAltC)}, {false, "ab\x7f"}, {true, Alt(kAltC)}, {false, "x"}});
  EXPECT_EQ(terminal::DoorGetKey(), 'x');
  unsetenv("DOOR_DEL");
  EXPECT_NE(WithoutEscapes(fossil.sent).find("ab\b \b"), std::string::npos) << fossil.sent;
}

TEST_F(SysopKeysTest, ChatEchoesEachSideInItsColoursAndEndsIntoTheOuterWait) {
  Script({{true, Alt(kAltC)}, {false, "hix\x7f\r"}, {true, "yo\bu\r"}, {true, Alt(kAltC)}, {false, "x"}});

  EXPECT_EQ(terminal::DoorGetKey(), 'x');
  EXPECT_FALSE(kit::DoorState.chatActive);

  const std::string transcript =
      "\r\n[chat mode initiated]\r\n\r\n"
      "hix\b \b\r\n"
      "yo\b \bu\r\n"
      "[chat mode terminated]\r\n\r\n";
  EXPECT_EQ(WithoutEscapes(fossil.sent).substr(0, transcript.size()), transcript);
  // The colour changes at each change of side, and none within a side.
  EXPECT_NE(fossil.sent.find("]\r\n\r\n\x1b[0;37;40mhix\b \b\r\n\x1b[1;37myo\b \bu\r\n\x1b[30m["), std::string::npos)
      << fossil.sent;

  // The caller's screen as the chat left it, before the redraw.
  testing_support::VtermScreen caller;
  caller.FeedCp437(fossil.sent.substr(0, fossil.sent.find("erminated")));
  EXPECT_EQ(caller.RowText(1), "");
  EXPECT_EQ(caller.RowText(2), "[chat mode initiated]");
  EXPECT_EQ(caller.RowText(4), "hi");  // the x rubbed out with DEL
  EXPECT_EQ(caller.RowText(5), "yu");  // the o with Backspace
  EXPECT_EQ(caller.ForegroundAt(1, 4), 7);
  EXPECT_EQ(caller.ForegroundAt(1, 5), 15);
  EXPECT_EQ(caller.ForegroundAt(2, 5), 15);
}

// What the caller received and the local screen showed when the sysop
// kicked the caller out of a chat.
struct ChatOutcome {
  std::string sent;
  std::string localScreen;
};

// Every cell's glyph and attribute, and the cursor.
std::string Picture(const pc::TextScreen& screen) {
  std::string picture;
  for (const auto& row : screen.cells)
    for (const pc::Cell& cell : row) picture += {static_cast<char>(cell.ch), static_cast<char>(cell.attr)};
  return picture + std::to_string(screen.cursorColumn) + "," + std::to_string(screen.cursorRow);
}

class ChatPasteTest : public SysopKeysTest {
 protected:
  // The chat opened, the caller's keys in the given turns, then Alt-K.
  ChatOutcome ChatOf(std::vector<std::pair<bool, std::string>> callerTurns) {
    callerTurns.insert(callerTurns.begin(), {true, Alt(kAltC)});
    callerTurns.emplace_back(true, Alt(kAltK));
    Script(callerTurns);
    EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 69);
    return {fossil.sent, Picture(pc::Screen())};
  }

  // Each byte handed over once the one before has been read.
  static std::vector<std::pair<bool, std::string>> ByteByByte(const std::string& keys) {
    std::vector<std::pair<bool, std::string>> turns;
    for (const char key : keys) turns.emplace_back(false, std::string(1, key));
    return turns;
  }
};

// A paste taken in runs echoes as the same keys typed one by one: a line
// longer than the screen, Enter, Backspace, DEL, a cursor key's sequence,
// ESC alone, NUL, other control bytes and code page 437 glyphs.
TEST_F(ChatPasteTest, APasteTakenInRunsEchoesAsTheKeysOneByOne) {
  std::string paste;
  for (int i = 0; i < 130; ++i) paste.push_back(static_cast<char>('a' + i % 26));
  paste += "\rab\bc\x7f\x7fxy\x1b[Az\x1b";
  paste.push_back('\0');
  paste += "q\x01\a\t\n\xb3\xdb\xff end\r";
  for (int n = 1; n <= 30; ++n) paste += "line " + std::to_string(n) + "\r";

  const ChatOutcome oneByOne = ChatOf(ByteByByte(paste));
  TearDown();
  fossil = RecordingFossil{};
  SetUp();
  fossil.givesRuns = true;
  const ChatOutcome inRuns = ChatOf({{false, paste}});

  EXPECT_EQ(inRuns.sent, oneByOne.sent);
  EXPECT_EQ(inRuns.localScreen, oneByOne.localScreen);
  ASSERT_FALSE(fossil.runs.empty());
  EXPECT_EQ(fossil.runs.front(), paste.substr(1, 129)) << "the keys behind the first, up to Enter";
  EXPECT_EQ(fossil.runs[1], "ab") << "the keys behind Enter, up to Backspace";
}

// Whatever the chat wrote and scrolled, both screens then show what they
// showed when it began: cells, colours, the cursor, the saved cursor and
// the current colour.
TEST_F(SysopKeysTest, AfterTheChatBothScreensShowWhatTheyShowedBefore) {
  kit::DoorSettings.statusBarEnabled = false;
  terminal::DoorGotoXY(3, 2);
  terminal::SetForeground(12);
  terminal::DoorWrite("Score");
  terminal::SetBackground(1);
  terminal::DoorWrite(" 42 ");
  terminal::SaveCursor();
  terminal::DoorGotoXY(10, 5);
  terminal::SetColors(9, 0);
  const pc::TextScreen before = pc::Screen();
  const std::uint8_t attribute = screen::TextAttribute;

  std::string lines;
  for (int n = 1; n <= 30; ++n) lines += "line " + std::to_string(n) + "\r";
  Script({{true, Alt(kAltC)}, {false, lines}, {true, "\x1b[s\x1b[1;1H"}, {true, Alt(kAltC)}, {false, "x"}});
  EXPECT_EQ(terminal::DoorGetKey(), 'x');

  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), RowOf(before, row)) << "row " << row;
  EXPECT_EQ(AttrAt(3, 2), 0x0C);
  EXPECT_EQ(AttrAt(9, 2), 0x1C);
  EXPECT_EQ(pc::Screen().cursorColumn, 10);
  EXPECT_EQ(pc::Screen().cursorRow, 5);
  EXPECT_EQ(screen::TextAttribute, attribute);

  // The cursor saved before the chat and the colours still hold on both sides.
  terminal::RestoreCursor();
  terminal::DoorWrite("!");
  EXPECT_EQ(ScreenRow(2).substr(2, 10), "Score 42 !");
  testing_support::VtermScreen caller;
  caller.FeedCp437(fossil.sent);
  EXPECT_EQ(testing_support::DifferencesFromScreen(caller, pc::Screen()), "");
  EXPECT_EQ(caller.CursorColumn(), pc::Screen().cursorColumn);
  EXPECT_EQ(caller.CursorRow(), pc::Screen().cursorRow);
}

TEST_F(SysopKeysTest, ChatInLocalModeCountsEveryKeyAsTheSysops) {
  kit::CallerInfo.localMode = true;
  keyboard.Type(Alt(kAltC) + "ab\rc\r" + Alt(kAltK));

  EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), 69);
  EXPECT_TRUE(fossil.calls.empty());
  EXPECT_EQ(TrimRight(ScreenRow(4)), "ab");
  EXPECT_EQ(TrimRight(ScreenRow(5)), "c");
  for (int column : {1, 2}) EXPECT_EQ(AttrAt(column, 4), 0x0F);
  EXPECT_EQ(AttrAt(1, 5), 0x0F);
}

TEST_F(SysopKeysTest, AltZInsideTheChatSwitchesTheBarAndTheChatGoesOn) {
  kit::CallerInfo.localMode = true;
  terminal::ShowStatusBar(true);
  keyboard.Type(Alt(kAltC) + "a" + Alt(kAltZ) + "b\r" + Alt(kAltC) + "q");

  EXPECT_EQ(terminal::DoorGetKey(), 'q');
  EXPECT_TRUE(kit::DoorState.helpBarShown);
  EXPECT_EQ(ScreenRow(25).substr(0, 14), "  alt-c / chat") << "the bar outside the window stays";
  EXPECT_EQ(TrimRight(ScreenRow(4)), "") << "the window as before the chat";
}

struct EndInChatCase {
  std::uint8_t scanCode;
  int exitCode;
  const char* lastChatRow;
};

class EndInChatTest : public SysopKeysTest, public ::testing::WithParamInterface<EndInChatCase> {};

TEST_P(EndInChatTest, AltKAndAltHEndTheProgramFromInsideTheChat) {
  kit::CallerInfo.localMode = true;
  keyboard.Type(Alt(kAltC) + "a" + Alt(GetParam().scanCode));
  EXPECT_EQ(ExitCodeOf([] { terminal::DoorGetKey(); }), GetParam().exitCode);
  EXPECT_EQ(TrimRight(ScreenRow(4)), GetParam().lastChatRow);
}

INSTANTIATE_TEST_SUITE_P(SysopKeys, EndInChatTest,
                         ::testing::Values(EndInChatCase{kAltK, 69, "a% returning to bbs %"},
                                           EndInChatCase{kAltH, 0, "a"}));

}  // namespace
