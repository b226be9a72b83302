// The sysop's Alt keys on the built program: the sample BBS in a temporary
// directory, the local console on one pseudo-terminal, the caller on the
// master side of another that the door opens as COM1. Both screens are
// rendered by libvterm and compared.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/bbs_session.h"
#include "support/editor_picture.h"

namespace {

using namespace testing_support::typed;

using testing_support::PictureDifferences;
using testing_support::ScreenOf;
using testing_support::VtermScreen;
using SteadyClock = std::chrono::steady_clock;

const std::string kChatOpened = "[chat mode initiated]";
const std::string kChatClosed = "[chat mode terminated]";

// The text of a byte stream with its ESC [ ... sequences taken out.
std::string WithoutEscapes(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      for (i += 2; i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~');) ++i;
      continue;
    }
    text.push_back(bytes[i]);
  }
  return text;
}

class SysopEndToEndTest : public testing_support::RemoteSessionTest {
 protected:
  void CallerTypes(const std::string& bytes) { ASSERT_TRUE(caller.Type(bytes)); }

  void ExpectSameScreens() const { EXPECT_EQ(run->ScreenDifferences(), ""); }
};

TEST_F(SysopEndToEndTest, ChatBetweenTheLocalKeyboardAndTheCaller) {
  const auto localBefore = run->LocalScreen();
  const auto callerBefore = run->CallerScreen();
  run->Sysop().Write(kAltC);
  // From the command position: a new line, the opening line, a new line.
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(3, kChatOpened, 1, 5); }));

  CallerTypes("hi\r");
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(5, "hi", 1, 6); }));

  run->Sysop().Write("yo\x7fu\r");  // the terminal's Backspace is DEL
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(6, "yu", 1, 7); }));
  const auto callerScreen = run->CallerScreen();
  EXPECT_EQ(callerScreen->RowText(6).substr(0, 3), "yu]") << "the o rubbed out, the template's bracket kept";
  EXPECT_EQ(callerScreen->ForegroundAt(1, 5), 7);
  EXPECT_EQ(callerScreen->ForegroundAt(1, 6), 15);
  EXPECT_NE(caller.Received().find("\x1b[0;37;40mhi\r\n\x1b[1;37myo\b \bu\r\n"), std::string::npos);

  // Enough lines to scroll both screens, each in its own way.
  for (int n = 1; n <= 30; ++n) CallerTypes("line " + std::to_string(n) + "\r");
  // The caller's terminal scrolls in a row more than the local window.
  ASSERT_TRUE(run->Pump(
      [&] { return run->LocalScreen()->RowText(23) == "line 30" && run->CallerScreen()->RowText(24) == "line 30"; }));

  run->Sysop().Write(kAltC);
  auto differences = [&] {
    return PictureDifferences("local", *run->LocalScreen(), *localBefore) +
           PictureDifferences("caller", *run->CallerScreen(), *callerBefore);
  };
  run->Pump([&] { return differences().empty(); });
  EXPECT_EQ(differences(), "") << "both screens as before the chat";
  EXPECT_NE(WithoutEscapes(caller.Received()).find(kChatClosed), std::string::npos) << "the closing line was sent";

  // The editor's wait goes on: the next command is taken.
  CallerTypes("]");
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(4, "2 of 28", 22, 2); }));
  ExpectSameScreens();

  run->Sysop().Write("\x1b");
  const auto end = run->Wait();
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
}

// A paste of 64 KiB into the chat, lines typed faster than any key wait
// takes them: every line reaches the caller once and in order, and both
// screens end on the same last lines.
TEST_F(SysopEndToEndTest, APasteIntoTheChatArrivesWholeAndInOrder) {
  run->Sysop().Write(kAltC);
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(3, kChatOpened, 1, 5); }));
  std::string paste, echoed, lastLine;
  for (int n = 1; paste.size() < 64 * 1024; ++n) {
    lastLine = "pasted line " + std::to_string(n);
    paste += lastLine + "\r";
    echoed += lastLine + "\r\n";
  }
  CallerTypes(paste);
  ASSERT_TRUE(run->Pump(
      [&] { return run->LocalScreen()->RowText(23) == lastLine && run->CallerScreen()->RowText(24) == lastLine; }));
  const std::string received = WithoutEscapes(caller.Received());
  const std::size_t first = received.find("pasted line 1\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(received.substr(first, echoed.size()), echoed);
  const auto local = run->LocalScreen();
  const auto callerScreen = run->CallerScreen();
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(local->RowText(row), callerScreen->RowText(row + 1)) << "row " << row;
}

// A chat in the middle of a field edit: afterwards the field is where it was
// on both screens, and the edit goes on from there in its colours.
TEST_F(SysopEndToEndTest, AChatInsideAFieldEditLeavesTheEditAsItWas) {
  CallerTypes(
      "b\x19"
      "12");
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(6, "12", 18, 6); }));
  const auto localBefore = run->LocalScreen();
  const auto callerBefore = run->CallerScreen();

  run->Sysop().Write(kAltC);
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(7, kChatOpened, 1, 9); }));
  CallerTypes("hello\r");
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(9, "hello", 1, 10); }));
  run->Sysop().Write(kAltC);
  auto differences = [&] {
    return PictureDifferences("local", *run->LocalScreen(), *localBefore) +
           PictureDifferences("caller", *run->CallerScreen(), *callerBefore);
  };
  run->Pump([&] { return differences().empty(); });
  EXPECT_EQ(differences(), "");

  CallerTypes("3\r");
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(6, "123", 22, 2); }));
  ExpectSameScreens();
  EXPECT_EQ(run->CallerScreen()->RowText(11).find("Number of lines"), std::string::npos) << "the help line cleared";
  const std::string scores = bbs.ScoreBytes();
  ASSERT_GE(scores.size(), std::size_t{testing_support::kScoreRecordSize});
  EXPECT_EQ(testing_support::FieldsOf(scores).lines, 123);
}

// Ctrl-L from the caller whose screen got out of step: the caller's screen is
// the local one again, and the edit goes on where it was.
class CallerRedrawTest : public testing_support::RemoteSessionTest {
 protected:
  // The caller's screen with bytes that did not come from the door drawn
  // over it once it had what the door had sent up to now.
  void ScribbleOverTheCallersScreen() { scribbledAt = caller.Shown().size(); }

  std::unique_ptr<VtermScreen> CallerScreen() const {
    auto screen = std::make_unique<VtermScreen>();
    const std::string shown = caller.Shown();
    screen->FeedCp437(shown.substr(0, scribbledAt) + kScribble + shown.substr(scribbledAt));
    return screen;
  }

  std::string Differences() const {
    const auto local = run->LocalScreen();
    const auto callerScreen = CallerScreen();
    std::string differences = testing_support::DifferencesFromScreen(*callerScreen, ScreenOf(*local), 1, 24);
    if (callerScreen->CursorColumn() != local->CursorColumn() || callerScreen->CursorRow() != local->CursorRow())
      differences += "the cursor differs";
    return differences;
  }

  void RedrawAndExpectTheLocalScreen() {
    ASSERT_NE(Differences(), "") << "the scribble shows";
    ASSERT_TRUE(caller.Type("\x0c"));
    run->Pump([&] { return Differences().empty(); });
    EXPECT_EQ(Differences(), "");
  }

  const std::string kScribble = "\x1b[1;44;33m\x1b[3;5Hline noise \xb2\xb2\x1b[2K\x1b[12;1H\x1b[7mgarbage\x1b[1;1H";
  std::size_t scribbledAt = 0;
};

TEST_F(CallerRedrawTest, CtrlLAtThePromptRedrawsTheCallersScreen) {
  ScribbleOverTheCallersScreen();
  RedrawAndExpectTheLocalScreen();
  ASSERT_TRUE(caller.Type("]"));
  ASSERT_TRUE(
      run->Pump([&] { return Differences().empty() && run->LocalRow(4).find("2 of 28") != std::string::npos; }));
}

TEST_F(CallerRedrawTest, CtrlLInAFieldKeepsTheFieldAndItsCursor) {
  ASSERT_TRUE(
      caller.Type("b\x19"
                  "12"));
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(6, "12", 18, 6); }));
  ScribbleOverTheCallersScreen();
  RedrawAndExpectTheLocalScreen();
  ASSERT_TRUE(caller.Type("\x1b[D3\r"));
  ASSERT_TRUE(run->Pump([&] { return run->LocalRow(6).find("132") != std::string::npos && Differences().empty(); }));
  const std::string scores = bbs.ScoreBytes();
  ASSERT_GE(scores.size(), 44u);
  EXPECT_EQ(static_cast<unsigned char>(scores[38]) | static_cast<unsigned char>(scores[39]) << 8, 132);
}

// An edit stored, then the sysop ends the run: the edit is in the file, the
// caller gets what the key sends and then sees the line closed.
struct EndingKeyCase {
  const char* name;
  std::string key;
  int exitCode;
  std::string lastText;  // what the caller receives after the key, escapes removed
  int atLeastMs;         // how long the program runs on after the key
};

class SysopEndsTheRunTest : public SysopEndToEndTest, public ::testing::WithParamInterface<EndingKeyCase> {};

TEST_P(SysopEndsTheRunTest, AfterAnEditTheLineClosesWithTheExitCode) {
  CallerTypes(
      "b\x19"
      "4321\r");  // lines of record 1: the field emptied with Ctrl-Y, then typed
  ASSERT_TRUE(run->Pump([&] { return run->BothShow(6, "4321", 22, 2); }));
  const std::size_t before = caller.Received().size();

  const auto pressed = SteadyClock::now();
  run->Sysop().Write(GetParam().key);
  ASSERT_TRUE(run->Pump([&] { return caller.Closed(); }));
  const auto end = run->Wait();
  const auto ranOn = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - pressed).count();

  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, GetParam().exitCode);
  EXPECT_EQ(WithoutEscapes(caller.Received().substr(before)), GetParam().lastText);
  EXPECT_GE(ranOn, GetParam().atLeastMs);
  EXPECT_LT(ranOn, 8000);
  const std::string scores = bbs.ScoreBytes();
  ASSERT_GE(scores.size(), std::size_t{testing_support::kScoreRecordSize});
  EXPECT_EQ(testing_support::FieldsOf(scores).lines, 4321);
}

INSTANTIATE_TEST_SUITE_P(Keys, SysopEndsTheRunTest,
                         ::testing::Values(EndingKeyCase{"KickShowsTheMessageWhole", kAltK, 69,
                                                         "% returning to bbs %\r\n", 0},
                                           // A pseudo-terminal has no modem signals: lowering DTR closes it, the
                                           // carrier is gone and no "+++" follows; the program ends after the 2 s wait.
                                           EndingKeyCase{"HangUpSendsNothing", kAltH, 0, "", 1500}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
