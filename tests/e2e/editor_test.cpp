// The built editor as sysop and caller meet it: the sample BBS copied into a
// temporary directory, the local console on one pseudo-terminal and, for a
// remote run, the caller on the master side of another pseudo-terminal that
// the door opens as COM1. What either side sees is rendered by libvterm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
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

constexpr int kTimeoutMs = 10000;
const std::string kClearField = "\x19";  // Ctrl-Y empties the line editor's field.
const std::string kTitle = "Zandrell v1.00a26 Stakka Editor";

std::string Repeat(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

// The caller's end of the line: the master side of a pseudo-terminal pair.
class CallerLine {
 public:
  CallerLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slavePath_ = ptsname(master_);
  }
  ~CallerLine() { HangUp(); }
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  bool Open() const { return !slavePath_.empty(); }
  const std::string& SlavePath() const { return slavePath_; }
  const std::string& Received() const { return received_; }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Takes whatever the door has sent, waiting at most the given time.
  void Drain(int timeoutMs) {
    if (master_ < 0) return;
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
      timeoutMs = 0;
    }
  }

  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
  std::string received_;
};

// A BBS caller's terminal (ANSI.SYS and its kin) saves and restores the
// cursor with ESC [ s and ESC [ u; libvterm reads ESC [ s as the setting of
// left and right margins, so they are handed to it as ESC 7 and ESC 8.
std::string AsDecSaveRestore(std::string bytes) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\x1b[s", "\x1b" "7"}, {"\x1b[u", "\x1b" "8"}}) {
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  }
  return bytes;
}

// A vterm's picture as an emulated screen, so two terminals can be compared
// with DifferencesFromScreen.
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

// The bytes a caller receives for the template: the clear, then each row with
// its colour changes (3 -> 8 at the start; then between dark grey 8, blue 1
// and light blue 9).
std::string TemplateBytes() {
  const std::string toDark = "\x1b[1;30m";  // from a dark colour to dark grey
  const std::string toBlue = "\x1b[0;34m";  // from a bright colour to blue
  const std::string toLight = "\x1b[34m";   // dark grey to light blue
  const std::string toGrey = "\x1b[30m";    // light blue to dark grey
  const std::string crlf = "\r\n";
  auto key = [&](char k) { return "[" + toLight + std::string(1, k) + toGrey + "] " + toBlue; };
  std::string bytes = "\x1b[2J";
  bytes += toDark + "\xDE\xDC" + Repeat(' ', 20) + toBlue + "- " + kTitle + " -" + Repeat(' ', 21) + toDark + "\xDD" +
           crlf;
  bytes += " \xDF\xB2" + Repeat('\xDC', 6) + "\xB2\xFE[" + toBlue + "command:       " + toDark + "]\xFE" +
           Repeat('\xDC', 10) + "\xFE" + Repeat('\xDC', 17) + "\xFE[" + toBlue + "esc" + toDark + "/" + toBlue + "quit" +
           toDark + "]\xFE\xB2" + Repeat('\xDC', 6) + "\xB2\xDF" + crlf;
  bytes += crlf;
  bytes += key('/') + "Current #" + crlf;
  bytes += toDark + key('A') + "User Name" + Repeat(' ', 22) + toDark + key('[') + "Previous" + Repeat(' ', 7) + toDark +
           key(']') + "Next" + crlf;
  bytes += toDark + key('B') + "Lines" + crlf;
  bytes += toDark + key('C') + "Level" + crlf;
  bytes += toDark + key('D') + "Score" + crlf;
  bytes += toDark + key('=') + "Reset Stakka Scores" + Repeat(' ', 12) + toDark + key('*') + "Delete Record" + crlf;
  bytes += crlf;
  bytes += toDark + "\xDF\xFE" + toBlue + "[" + Repeat(' ', 73) + "]" + toDark + "\xFE\xDF" + crlf;
  return bytes;
}

// The panel for the sample's first record, from dark grey, ending with the
// cursor at the command position.
std::string FirstPanelBytes() {
  return "\x1b[4;16H\x1b[0;37m1 of 28" + Repeat(' ', 5) + "\x1b[5;16HNight Owl" + Repeat(' ', 11) + "\x1b[6;16H412" +
         Repeat(' ', 6) + "\x1b[7;16H23" + Repeat(' ', 5) + "\x1b[8;16H1984520" + Repeat(' ', 9) + "\x1b[2;22H";
}

class EditorEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "skorpad-editor-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    std::filesystem::copy(SKORPAD_SOURCE_DIR "/examples", directory, std::filesystem::copy_options::recursive);
    sample = ScoreBytes();
    ASSERT_EQ(sample.size(), 28u * 44u);
  }

  void TearDown() override { std::filesystem::remove_all(directory); }

  std::string ScoreBytes() const {
    std::ifstream in(directory / "DATA" / "STAKKA.DAT", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The sample file with bytes of record n (from 1) replaced at an offset.
  std::string SampleWith(int record, int offset, const std::string& bytes) const {
    std::string changed = sample;
    changed.replace(static_cast<std::size_t>(44 * (record - 1) + offset), bytes.size(), bytes);
    return changed;
  }

  std::unique_ptr<PtyProcess> Start(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment) {
    PtyOptions options;
    options.argv = {SKORPAD_BINARY};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = environment;
    options.workingDirectory = directory.string();
    auto process = std::make_unique<PtyProcess>(options);
    EXPECT_TRUE(process->Started());
    return process;
  }

  std::unique_ptr<PtyProcess> StartRemote(const CallerLine& line) {
    std::ofstream(directory / "NODE1" / "DOOR.SYS", std::ios::binary)
        << "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNight Owl\r\nTulsa, OK\r\n918 555-0142\r\n"
           "918 555-0199\r\nSECRET\r\n100\r\n212\r\n12-20-96\r\n3540\r\n59\r\n";
    return Start({}, {"DOOR_COM1=" + line.SlavePath()});
  }

  // Keeps both sides read (so neither blocks on a full terminal) until the
  // condition holds or the time is up.
  static bool Pump(PtyProcess& console, CallerLine* line, const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      console.ReadFor(5);
      if (line != nullptr) line->Drain(5);
    }
    return true;
  }

  static std::unique_ptr<VtermScreen> Rendered(const std::string& bytes, bool cp437) {
    auto terminal = std::make_unique<VtermScreen>();
    if (cp437) {
      terminal->FeedCp437(AsDecSaveRestore(bytes));
    } else {
      terminal->Feed(bytes);
    }
    return terminal;
  }

  // The row as the local console shows it now.
  static std::string LocalRow(const PtyProcess& console, int row) { return Rendered(console.Output(), false)->RowText(row); }

  static void ExpectSameScreens(const PtyProcess& console, const CallerLine& line) {
    const auto local = Rendered(console.Output(), false);
    const auto caller = Rendered(line.Received(), true);
    EXPECT_EQ(testing_support::DifferencesFromScreen(*caller, ScreenOf(*local), 1, 24), "");
  }

  std::filesystem::path directory;
  std::string sample;
};

#define REQUIRE_VTERM() \
  if (!VtermScreen::Available()) GTEST_SKIP() << "libvterm is not installed"

TEST_F(EditorEndToEndTest, CallerReceivesTheTemplateAndPanelAndSeesTheLocalScreen) {
  REQUIRE_VTERM();
  CallerLine line;
  ASSERT_TRUE(line.Open());
  auto console = StartRemote(line);
  const std::string expected = TemplateBytes() + FirstPanelBytes();
  ASSERT_TRUE(Pump(*console, &line, [&] { return line.Received().size() >= expected.size(); }));
  EXPECT_EQ(line.Received(), expected);
  ASSERT_TRUE(Pump(*console, &line, [&] { return LocalRow(*console, 4).find("1 of 28") != std::string::npos; }));
  ExpectSameScreens(*console, line);
  const auto caller = Rendered(line.Received(), true);
  EXPECT_EQ(caller->CursorColumn(), 22);
  EXPECT_EQ(caller->CursorRow(), 2);
  // The status bar is the sysop's alone.
  EXPECT_NE(LocalRow(*console, 25).find("Night Owl"), std::string::npos);
  EXPECT_EQ(caller->RowText(25), "");

  line.Type("\x1b");
  const auto end = console->Wait(kTimeoutMs);
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(ScoreBytes(), sample);
}

TEST_F(EditorEndToEndTest, CallerSessionChangesTheFileAndBothScreensAgree) {
  REQUIRE_VTERM();
  CallerLine line;
  ASSERT_TRUE(line.Open());
  auto console = StartRemote(line);
  ASSERT_TRUE(Pump(*console, &line, [&] { return line.Received().ends_with(FirstPanelBytes()); }));
  // Record 2: lines 77. Record 3: deleted. Record 28: a long name, then a
  // short one. Then the jump back to 2.
  line.Type("]b" + kClearField + "77\r]*/" + kClearField + "28\ra" + kClearField + "ABCDEFGHIJKLMNOPQRST\rA" +
            kClearField + "Al\r");
  ASSERT_TRUE(Pump(*console, &line, [&] {
    return Rendered(line.Received(), true)->RowText(5).starts_with("[A] User Name" + Repeat(' ', 2) + "Al ");
  }));
  ASSERT_TRUE(Pump(*console, &line, [&] { return LocalRow(*console, 5).find("Al ") != std::string::npos; }));
  ExpectSameScreens(*console, line);
  EXPECT_EQ(Rendered(line.Received(), true)->RowText(5),
            "[A] User Name  Al" + Repeat(' ', 18) + "[[] Previous" + Repeat(' ', 7) + "[]] Next");

  line.Type("\x1b");
  const auto end = console->Wait(kTimeoutMs);
  EXPECT_EQ(end.exitCode, 0);
  std::string expected = SampleWith(2, 38, std::string("\x4d\x00", 2));
  expected.replace(44 * 2, 1, "\x03");
  expected.replace(44 * 2 + 1, 3, "---");
  expected.replace(44 * 2 + 37, 7, std::string(7, '\0'));
  // The short name over the long one: the name field keeps the rest.
  expected.replace(44 * 27, 21, "\x02" "AlCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(ScoreBytes(), expected);
}

TEST_F(EditorEndToEndTest, AnEditIsInTheFileWhenTheCallerHangsUp) {
  REQUIRE_VTERM();
  CallerLine line;
  ASSERT_TRUE(line.Open());
  auto console = StartRemote(line);
  ASSERT_TRUE(Pump(*console, &line, [&] { return line.Received().ends_with(FirstPanelBytes()); }));
  line.Type("B" + kClearField + "123\r");
  ASSERT_TRUE(Pump(*console, &line, [&] { return line.Received().ends_with("\x1b[2;22H") &&
                                                 line.Received().find("\x1b[6;16H123 ") != std::string::npos; }));
  line.HangUp();
  const auto end = console->Wait(kTimeoutMs);
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 10);
  EXPECT_EQ(ScoreBytes(), SampleWith(1, 38, std::string("\x7b\x00", 2)));
}

TEST_F(EditorEndToEndTest, LocalRunLogsInShowsTheStatusBarAndRestoresTheTerminal) {
  REQUIRE_VTERM();
  auto console = Start({"/L"}, {});
  ASSERT_TRUE(Pump(*console, nullptr, [&] { return LocalRow(*console, 5).starts_with("enter your name"); }));
  console->Write("Tester\r");
  ASSERT_TRUE(Pump(*console, nullptr, [&] { return LocalRow(*console, 4).find("1 of 28") != std::string::npos; }));
  const auto screen = Rendered(console->Output(), false);
  EXPECT_NE(screen->RowText(1).find(kTitle), std::string::npos);
  EXPECT_NE(screen->RowText(25).find("Tester"), std::string::npos);
  EXPECT_NE(screen->RowText(25).find("Zandrell Stakka Editor"), std::string::npos);
  EXPECT_EQ(screen->CursorColumn(), 22);
  EXPECT_EQ(screen->CursorRow(), 2);

  console->Write("]");
  ASSERT_TRUE(Pump(*console, nullptr, [&] { return LocalRow(*console, 4).find("2 of 28") != std::string::npos; }));
  console->Write("\x1b");
  const auto end = console->Wait(kTimeoutMs);
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 0);
  const termios modes = console->Modes();
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_EQ(ScoreBytes(), sample);
}

}  // namespace
