// The sysop's Alt keys on the built program: the sample BBS in a temporary
// directory, the local console on one pseudo-terminal, the caller on the
// master side of another that the door opens as COM1. Both screens are
// rendered by libvterm and compared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "support/pty_process.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::VtermScreen;
using SteadyClock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 10000;
const std::string kAltC = "\x1b" "c";
const std::string kAltH = "\x1b" "h";
const std::string kAltK = "\x1b" "k";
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

// A vterm's picture as an emulated screen, for DifferencesFromScreen.
host::TextScreen ScreenOf(const VtermScreen& terminal) {
  host::TextScreen screen;
  for (int row = 1; row <= host::kScreenRows; ++row) {
    for (int column = 1; column <= host::kScreenColumns; ++column) {
      const int glyph = terminal.Cp437At(column, row);
      screen.cells[row - 1][column - 1] = {static_cast<std::uint8_t>(glyph < 0 ? '?' : glyph),
                                           terminal.AttributeAt(column, row)};
    }
  }
  return screen;
}

class SysopEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VtermScreen::Available()) GTEST_SKIP() << "libvterm is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "skorpad-sysop-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    std::filesystem::copy(SKORPAD_SOURCE_DIR "/examples", directory, std::filesystem::copy_options::recursive);
    std::ofstream(directory / "NODE1" / "DOOR.SYS", std::ios::binary)
        << "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNight Owl\r\nTulsa, OK\r\n918 555-0142\r\n"
           "918 555-0199\r\nSECRET\r\n100\r\n212\r\n12-20-96\r\n3540\r\n59\r\n";

    callerFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(callerFd, 0);
    ASSERT_EQ(grantpt(callerFd), 0);
    ASSERT_EQ(unlockpt(callerFd), 0);
    const std::string slavePath = ptsname(callerFd);
    // Held until the door has the line open, so that the caller's side reads
    // as closed only once the door has closed it.
    lineHeld = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lineHeld, 0);

    PtyOptions options;
    options.argv = {SKORPAD_BINARY};
    options.environment = {"DOOR_COM1=" + slavePath};
    options.workingDirectory = directory.string();
    console = std::make_unique<PtyProcess>(options);
    ASSERT_TRUE(console->Started());
    ASSERT_TRUE(PumpUntil([&] { return AtCommandPrompt(); })) << WithoutEscapes(received);
  }

  void TearDown() override {
    console.reset();
    if (lineHeld >= 0) close(lineHeld);
    if (callerFd >= 0) close(callerFd);
    if (!directory.empty()) std::filesystem::remove_all(directory);
  }

  // Reads the caller's side and the console until the condition holds or the
  // time is up; both are kept read so that neither blocks on a full terminal.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (SteadyClock::now() > deadline) return false;
      ReadCaller(5);
      console->ReadFor(5);
    }
    return true;
  }

  void ReadCaller(int timeoutMs) {
    if (lineClosed) return;
    pollfd p{callerFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(callerFd, buffer, sizeof buffer);
    if (n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
      if (lineHeld >= 0) close(lineHeld);
      lineHeld = -1;
    } else if (n == 0 || errno != EINTR) {
      lineClosed = true;  // EIO: the door has closed the line
    }
  }

  void CallerTypes(const std::string& bytes) {
    ASSERT_EQ(write(callerFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  std::unique_ptr<VtermScreen> CallerScreen() const {
    auto screen = std::make_unique<VtermScreen>();
    screen->FeedCp437(received);
    return screen;
  }
  std::unique_ptr<VtermScreen> LocalScreen() const {
    auto screen = std::make_unique<VtermScreen>();
    screen->Feed(console->Output());
    return screen;
  }

  // Both screens show the row's text and both cursors stand at the column
  // and row given.
  bool BothShow(int row, const std::string& text, int cursorColumn, int cursorRow) const {
    for (const auto& screen : {CallerScreen(), LocalScreen()}) {
      if (screen->RowText(row).find(text) == std::string::npos) return false;
      if (screen->CursorColumn() != cursorColumn || screen->CursorRow() != cursorRow) return false;
    }
    return true;
  }

  bool AtCommandPrompt() const { return BothShow(2, "command:", 22, 2); }

  void ExpectSameScreens() const {
    EXPECT_EQ(testing_support::DifferencesFromScreen(*CallerScreen(), ScreenOf(*LocalScreen()), 1, 24), "");
  }

  std::string ScoreFileBytes() const {
    std::ifstream in(directory / "DATA" / "STAKKA.DAT", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  static void ExpectTerminalRestored(const termios& modes) {
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_oflag & OPOST);
  }

  std::filesystem::path directory;
  int callerFd = -1;
  int lineHeld = -1;
  bool lineClosed = false;
  std::string received;
  std::unique_ptr<PtyProcess> console;
};

TEST_F(SysopEndToEndTest, ChatBetweenTheLocalKeyboardAndTheCaller) {
  console->Write(kAltC);
  // From the command position: a new line, the opening line, a new line.
  ASSERT_TRUE(PumpUntil([&] { return BothShow(3, kChatOpened, 1, 5); }));

  CallerTypes("hi\r");
  ASSERT_TRUE(PumpUntil([&] { return BothShow(5, "hi", 1, 6); }));

  console->Write("yo\x7fu\r");  // the terminal's Backspace is DEL
  ASSERT_TRUE(PumpUntil([&] { return BothShow(6, "yu", 1, 7); }));
  const auto caller = CallerScreen();
  EXPECT_EQ(caller->RowText(6).substr(0, 3), "yu]") << "the o rubbed out, the template's bracket kept";
  EXPECT_EQ(caller->ForegroundAt(1, 5), 7);
  EXPECT_EQ(caller->ForegroundAt(1, 6), 15);
  EXPECT_NE(received.find("\x1b[0;37mhi\r\n\x1b[1;37myo\b \bu\r\n"), std::string::npos);

  console->Write(kAltC);
  ASSERT_TRUE(PumpUntil([&] { return BothShow(7, kChatClosed, 1, 9); }));
  ExpectSameScreens();

  // The editor's wait goes on: the next command is taken.
  CallerTypes("]");
  ASSERT_TRUE(PumpUntil([&] { return BothShow(4, "2 of 28", 22, 2); }));
  ExpectSameScreens();

  console->Write("\x1b");
  const auto end = console->Wait(kTimeoutMs);
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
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
  CallerTypes("b\x19" "4321\r");  // lines of record 1: the field emptied with Ctrl-Y, then typed
  ASSERT_TRUE(PumpUntil([&] { return BothShow(6, "4321", 22, 2); }));
  const std::size_t before = received.size();

  const auto pressed = SteadyClock::now();
  console->Write(GetParam().key);
  ASSERT_TRUE(PumpUntil([&] { return lineClosed; }));
  const auto end = console->Wait(kTimeoutMs);
  const auto ranOn = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - pressed).count();

  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, GetParam().exitCode);
  EXPECT_EQ(WithoutEscapes(received.substr(before)), GetParam().lastText);
  EXPECT_GE(ranOn, GetParam().atLeastMs);
  EXPECT_LT(ranOn, 8000);
  const std::string scores = ScoreFileBytes();
  ASSERT_GE(scores.size(), 44u);
  EXPECT_EQ(static_cast<unsigned char>(scores[38]) | static_cast<unsigned char>(scores[39]) << 8, 4321);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SysopEndsTheRunTest,
    ::testing::Values(EndingKeyCase{"KickShowsTheMessageWhole", kAltK, 69, "% returning to bbs %\r\n", 0},
                      // A pseudo-terminal has no modem signals: lowering DTR closes it, the
                      // carrier is gone and no "+++" follows; the program ends after the 2 s wait.
                      EndingKeyCase{"HangUpSendsNothing", kAltH, 0, "", 1500}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGTERM ends the run like the sysop's hang-up, at the command prompt and
// inside the chat.
class TerminationTest : public SysopEndToEndTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TerminationTest, EndsLikeAHangUpAndRestoresTheTerminal) {
  if (GetParam()) {
    console->Write(kAltC);
    ASSERT_TRUE(PumpUntil([&] { return BothShow(3, kChatOpened, 1, 5); }));
  }
  EXPECT_FALSE(console->Modes().c_lflag & ICANON) << "the console in raw mode while the door runs";
  const std::size_t before = received.size();
  console->Signal(SIGTERM);
  ASSERT_TRUE(PumpUntil([&] { return lineClosed; }));
  const auto end = console->Wait(kTimeoutMs);
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(received.substr(before), "");
  ExpectTerminalRestored(console->Modes());
}

INSTANTIATE_TEST_SUITE_P(Where, TerminationTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InsideTheChat" : "AtTheCommandPrompt"; });

}  // namespace
