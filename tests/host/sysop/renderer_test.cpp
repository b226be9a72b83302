// The local console on a real (pseudo-)terminal, as an independent terminal
// emulator sees it: glyphs, colours, cursor, one write per update, resizes,
// restored modes and the final screen after the end.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>

#include "pc/screen.h"
#include "support/pty_process.h"
#include "support/terminal_child.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::DifferencesFromScreen;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

constexpr int kWaitMs = 5000;
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";

class SysopOnTerminal : public ::testing::Test {
 protected:
  // Reads the child's output into the emulator until check() holds.
  bool Shows(PtyProcess& child, VtermScreen& terminal, const std::function<bool()>& check) {
    return child.ReadUntil(
        [&](const std::string&) {
          terminal.Feed(child.TakeNewOutput());
          return check();
        },
        kWaitMs);
  }

  // What the child printed after leaving the full-screen mode, shown on a
  // fresh terminal.
  static void ShowTail(const PtyProcess& child, VtermScreen& terminal) {
    const std::size_t leave = child.Output().rfind(kLeaveAlternateScreen);
    ASSERT_NE(leave, std::string::npos);
    terminal.Feed(child.Output().substr(leave));
  }

  static std::string Tail(const PtyProcess& child) {
    const std::string& out = child.Output();
    return out.substr(out.size() > 600 ? out.size() - 600 : 0);
  }
};

// Sixteen colours as colour pairs, and eight colours with bold for bright.
class DrawOnTerminal : public SysopOnTerminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(DrawOnTerminal, DrawsTheScreenAndRestoresTheTerminal) {
  testing_support::PtyOptions options = terminal_child::Options("draw");
  options.environment.push_back(std::string("TERM=") + GetParam());
  PtyProcess child(options);
  ASSERT_TRUE(child.Started());
  VtermScreen terminal;
  pc::TextScreen expected;
  terminal_child::FillTestScreen(expected);

  ASSERT_TRUE(Shows(child, terminal, [&] { return DifferencesFromScreen(terminal, expected).empty(); }))
      << DifferencesFromScreen(terminal, expected) << Tail(child);
  EXPECT_EQ(terminal.CursorColumn(), 10);
  EXPECT_EQ(terminal.CursorRow(), 5);
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_TRUE(terminal.AlternateScreen());
  // The escape sequences in the cells stayed glyphs.
  EXPECT_EQ(terminal.Title(), "");
  EXPECT_EQ(child.Output().find("\x1b]"), std::string::npos);
  EXPECT_EQ(child.Output().find('\a'), std::string::npos);
  const termios raw = child.Modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);

  child.Write("x");
  expected.cells[3][0] = {'Z', 0x0A};
  ASSERT_TRUE(Shows(child, terminal, [&] {
    return DifferencesFromScreen(terminal, expected).empty() && !terminal.CursorVisible();
  })) << DifferencesFromScreen(terminal, expected);

  // A smaller terminal shows what fits above a notice naming its size; a
  // larger one the screen at its top left.
  for (const auto& [rows, columns] : {std::pair{20, 60}, std::pair{25, 79}, std::pair{30, 100}}) {
    const std::size_t before = child.Output().size();
    child.Resize(rows, columns);
    terminal.Resize(rows, columns);
    const bool small = rows < 25 || columns < 80;
    const int screenRows = small ? rows - 1 : 25;
    const std::string notice =
        "window " + std::to_string(columns) + "x" + std::to_string(rows) + ": the console needs 80x25";
    ASSERT_TRUE(Shows(child, terminal,
                      [&] {
                        return child.Output().size() > before &&
                               DifferencesFromScreen(terminal, expected, 1, screenRows).empty() &&
                               (!small || terminal.RowText(rows) == notice);
                      }))
        << rows << "x" << columns << "\n"
        << DifferencesFromScreen(terminal, expected, 1, screenRows) << terminal.RowText(rows) << Tail(child);
  }
  EXPECT_EQ(terminal.CharAt(90, 1), U' ');
  EXPECT_EQ(terminal.CharAt(1, 28), U' ');

  child.Write("\x1b[A");
  const testing_support::ProcessEnd end = child.Wait(kWaitMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0) << Tail(child);
  const termios restored = child.Modes();
  EXPECT_EQ(restored.c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));

  // The final screen, in its colours, on the normal terminal.
  VtermScreen after(30, 100);
  ShowTail(child, after);
  EXPECT_EQ(DifferencesFromScreen(after, expected), "");
  EXPECT_EQ(after.CursorRow(), 26);
  // Colours are reset after the last row.
  EXPECT_EQ(child.Output().substr(child.Output().rfind("\x1b["), 4), "\x1b[0m");
}

INSTANTIATE_TEST_SUITE_P(Terminals, DrawOnTerminal, ::testing::Values("xterm-256color", "xterm"));

TEST_F(SysopOnTerminal, BellRingsOncePerRequestAndTrailingRowsAreLeftOut) {
  PtyProcess child(terminal_child::Options("bell"));
  ASSERT_TRUE(child.Started());
  const testing_support::ProcessEnd end = child.Wait(kWaitMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 3) << Tail(child);
  // Two beeps before one update ring once; a tone on a terminal without a
  // speaker rings once however many follow until SpeakerOff.
  EXPECT_EQ(std::count(child.Output().begin(), child.Output().end(), '\a'), 2);

  VtermScreen after;
  ShowTail(child, after);
  EXPECT_EQ(after.RowText(1), "First line");
  EXPECT_EQ(after.ForegroundAt(1, 1), 11);
  EXPECT_EQ(after.RowText(2), "Second line");
  EXPECT_EQ(after.AttributeAt(1, 2), 0x1E);
  EXPECT_EQ(after.RowText(3), "");
  EXPECT_EQ(after.CursorRow(), 3);
}

// A terminal taller than its terminfo entry says (80 x 25, a big window):
// the shell that follows the program scrolls the whole terminal again, and
// the whole final screen stays in view.
TEST_F(SysopOnTerminal, LeavesTheWholeTerminalToScroll) {
  for (const int rows : {25, 40}) {
    testing_support::PtyOptions options = terminal_child::Options("draw");
    options.rows = rows;
    options.columns = 100;
    PtyProcess child(options);
    ASSERT_TRUE(child.Started());
    VtermScreen live(rows, 100);
    pc::TextScreen expected;
    terminal_child::FillTestScreen(expected);
    ASSERT_TRUE(Shows(child, live, [&] { return DifferencesFromScreen(live, expected).empty(); }));
    child.Write("x\x1b[A");
    ASSERT_TRUE(child.Wait(kWaitMs).ended);
    // From the start of the full-screen mode on, as on a cleared terminal.
    VtermScreen terminal(rows, 100);
    terminal.Feed(child.Output().substr(child.Output().find("\x1b[?1049h")));
    expected.cells[3][0] = {'Z', 0x0A};
    EXPECT_EQ(DifferencesFromScreen(terminal, expected), "") << rows << " rows";
    terminal.Feed(std::string(2 * rows, '\n') + "\rshell");
    EXPECT_EQ(terminal.RowText(rows), "shell") << rows << " rows";
  }
}

TEST_F(SysopOnTerminal, FatalSignalRestoresTheTerminal) {
  PtyProcess child(terminal_child::Options("crash"));
  ASSERT_TRUE(child.Started());
  const testing_support::ProcessEnd end = child.Wait(kWaitMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, SIGABRT) << Tail(child);
  const termios restored = child.Modes();
  EXPECT_EQ(restored.c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
  EXPECT_NE(child.Output().find(kLeaveAlternateScreen), std::string::npos);
  EXPECT_NE(child.Output().find("\x1b[?25h"), std::string::npos);
}

// xterm's Meta sends ESC (mode 1036) while the program runs: its setting is
// saved and the mode set before the full-screen mode starts, and put back
// after it ends, by a normal end, a termination signal and a fatal signal.
class MetaModeTest : public SysopOnTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(MetaModeTest, IsSetWhileTheProgramRunsAndPutBackAtTheEnd) {
  PtyProcess child(terminal_child::Options("keys"));
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.ReadUntilText("\x1b[?1049h", kWaitMs));
  if (GetParam() == 0)
    child.Write("q");
  else
    child.Signal(GetParam());
  const testing_support::ProcessEnd end = child.Wait(kWaitMs);
  if (GetParam() == SIGSEGV) {
    testing_support::ExpectEndedBySignal(end, SIGSEGV);
  } else {
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.signal, 0) << Tail(child);
  }
  const std::string& out = child.Output();
  const std::size_t set = out.find("\x1b[?1036s\x1b[?1036h");
  ASSERT_NE(set, std::string::npos) << Tail(child);
  EXPECT_LT(set, out.find("\x1b[?1049h"));
  const std::size_t restore = out.rfind("\x1b[?1036r");
  ASSERT_NE(restore, std::string::npos) << Tail(child);
  EXPECT_GT(restore, out.rfind(kLeaveAlternateScreen));
}

INSTANTIATE_TEST_SUITE_P(Ends, MetaModeTest, ::testing::Values(0, SIGTERM, SIGSEGV), [](const auto& caseInfo) {
  return std::string(caseInfo.param == 0 ? "Normal" : caseInfo.param == SIGTERM ? "Termination" : "FatalSignal");
});

// A terminal that still sets the top bit for Meta: outside a UTF-8 locale,
// with a terminal description that has a meta key, the byte is the Alt key;
// in a UTF-8 locale the same key's UTF-8 is the letter it shows.
TEST_F(SysopOnTerminal, EightBitMetaIsAnAltKeyOutsideAUtf8Locale) {
  const struct {
    const char* locale;
    std::string typed;
    std::string keys;
  } cases[] = {{"LC_ALL=C", "\xfa\xe8", "00 2C 00 23 "}, {"LC_ALL=C.UTF-8", "\xc3\xba", "A3 "}};
  for (const auto& c : cases) {
    testing_support::PtyOptions options = terminal_child::Options("keys");
    options.environment.push_back(c.locale);
    options.environment.push_back("TERM=xterm");
    PtyProcess child(options);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.ReadUntilText("\x1b[?1049h", kWaitMs));
    child.Write(c.typed + "q");
    const testing_support::ProcessEnd end = child.Wait(kWaitMs);
    ASSERT_TRUE(end.ended);
    EXPECT_NE(child.Output().find("keys: " + c.keys), std::string::npos) << c.locale << Tail(child);
  }
}

TEST_F(SysopOnTerminal, ClosedTerminalIsNoticedWithoutSpinning) {
  PtyProcess child(terminal_child::Options("hangup"));
  ASSERT_TRUE(child.Started());
  VtermScreen terminal;
  pc::TextScreen expected;
  terminal_child::FillTestScreen(expected);
  ASSERT_TRUE(Shows(child, terminal, [&] { return DifferencesFromScreen(terminal, expected).empty(); }));
  child.CloseTerminal();
  const testing_support::ProcessEnd end = child.Wait(kWaitMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 0);
}

TEST_F(SysopOnTerminal, HeadlessWhenOutputIsNoTerminal) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  testing_support::PtyOptions options = terminal_child::Options("headless");
  options.inheritedFds = {{1, pipeFds[1]}};
  PtyProcess child(options);
  close(pipeFds[1]);
  ASSERT_TRUE(child.Started());
  child.Write("J\xc3\xb6rg\n\x04");
  std::string printed;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  const testing_support::ProcessEnd end = child.Wait(kWaitMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0) << printed;
  // Reports as plain UTF-8 (CR and BEL dropped); the name typed in UTF-8
  // came in as code page 437 and goes out as UTF-8 again.
  const std::size_t reports = printed.find("Caller");
  ASSERT_NE(reports, std::string::npos) << printed;
  EXPECT_EQ(printed.substr(reports), "Caller \u263A \u2554\nJ\u00F6rg\n");
}

TEST_F(SysopOnTerminal, IdleWaitWakesForKeysAndEscapeIsToldFromAlt) {
  PtyProcess child(terminal_child::Options("idle-keys"));
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.ReadUntilText(kLeaveAlternateScreen == nullptr ? "" : "\x1b[?1049h", kWaitMs));
  child.Write("k");
  child.ReadFor(200);
  child.Write("\x1b");
  child.ReadFor(300);
  child.Write("\x1bh");
  const testing_support::ProcessEnd end = child.Wait(kWaitMs);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0) << Tail(child);
}

}  // namespace
