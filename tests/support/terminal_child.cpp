/*
 * Lets the test binary run itself as a child that plays one console scenario. Options builds the
 * command line for its own executable and names the scenario in an environment variable; in the
 * child, that variable makes a static initializer register the one test the filter selects, and
 * its body looks the scenario up and runs it. Scenarios exercise the sysop terminal while the
 * parent supplies input or closes the terminal, and most report through Checks, whose exit code
 * tells which check failed first. Steps marked as the parent's must happen in that order, or the
 * child's checks fail.
 */
#include "support/terminal_child.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "host/loop/dos.h"
#include "host/loop/idle_wait.h"
#include "host/os/clock.h"
#include "host/os/exit.h"
#include "host/sysop/keyboard.h"
#include "host/sysop/renderer.h"
#include "host/sysop/speaker.h"
#include "host/sysop/sysop_state.h"
#include "host/sysop/sysop_terminal.h"

namespace terminal_child {

namespace {

constexpr const char* kScenarioVariable = "SKORPAD_CONSOLE_CHILD";

std::string SelfPath() {
  char path[4096];
  // readlink adds no terminator, so the length comes from n. If it fails, the link itself is used,
  // which leads to the same executable once the child follows it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
}

// The first failed check decides the exit code (its number) and the message.
struct Checks {
  int failed = 0;
  int count = 0;
  std::string message;
  void operator()(bool ok, const std::string& what) {
    // Passing checks count too: if the third is the first to fail, the exit code is 3, and later
    // failures leave it alone. Inserting a check therefore renumbers those after it.
    ++count;
    if (!ok && failed == 0) {
      failed = count;
      message = "child check failed: " + what;
    }
  }
  // With no failure this passes code 0 and an empty message.
  [[noreturn]] void Finish() { host::os::ExitWithMessage(static_cast<host::os::ExitCode>(failed), message); }
};

long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void Draw() {
  Checks check;
  host::os::InstallSignalHandlers();
  host::sysop::StartSysopTerminal();
  check(host::sysop::Interactive() && host::sysop::HasLocalKeyboard() && host::sysop::KeyboardDescriptor() == 0,
        "interactive console");
  FillTestScreen(pc::Screen());
  host::sysop::RenderScreen();
  check(host::sysop::RendererLastWrites() == 1, "a full-screen update goes out in one write");
  host::sysop::RenderScreen();
  check(host::sysop::RendererLastWrites() == 0, "an unchanged screen is not drawn again");
  check(host::sysop::ReadLocalKey() == 'x', "the key x");
  // No RenderScreen call follows these two changes; the next call into the console is the key
  // read.
  pc::Screen().cells[3][0] = {'Z', 0x0A};
  pc::Screen().cursorVisible = false;
  // The parent now resizes the terminal twice, then presses Up.
  const std::uint8_t first = host::sysop::ReadLocalKey();
  const std::uint8_t second = host::sysop::ReadLocalKey();
  // An extended key comes as two reads, a 0 and then its scan code, so both must be taken before
  // judging.
  check(first == 0 && second == 72, "Up reads as 0, 72");
  check.Finish();
}

void BellAndShortScreen() {
  host::sysop::StartSysopTerminal();
  PutText(pc::Screen(), 1, 1, "First line", 0x0B);
  PutText(pc::Screen(), 1, 2, "Second line", 0x1E);
  // Each RenderScreen closes one group of sounds: two beeps, then a tone changed from 1100 to 900
  // before anything is drawn, then silence.
  host::sysop::Beep();
  host::sysop::Beep();
  host::sysop::RenderScreen();
  host::sysop::SpeakerOn(1100);
  host::sysop::SpeakerOn(900);
  host::sysop::RenderScreen();
  host::sysop::SpeakerOff();
  host::sysop::RenderScreen();
  host::os::Exit(host::os::ExitCode::fileUnavailable);
}

void Crash() {
  host::sysop::StartSysopTerminal();
  FillTestScreen(pc::Screen());
  host::sysop::RenderScreen();
  // Keeps the deliberate abort from leaving a core file behind.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::abort();
}

void Hangup() {
  Checks check;
  host::os::InstallSignalHandlers();
  host::sysop::StartSysopTerminal();
  FillTestScreen(pc::Screen());
  host::sysop::RenderScreen();
  // The parent closes the terminal once it has seen the screen.
  const auto start = std::chrono::steady_clock::now();
  // Waits for both signs, the signal and the lost keyboard, as they need not come together. The
  // 5000 ms limit turns a missed hang-up into a failed check instead of a hang.
  while ((!host::os::HangupSignalled() || host::sysop::KeyboardDescriptor() >= 0) && MillisecondsSince(start) < 5000) {
    host::sysop::LocalKeyWaiting();
    host::loop::IdleWait(10);
  }
  check(host::os::HangupSignalled() && host::sysop::KeyboardDescriptor() < 0, "the hang-up is noticed");
  const auto idle = std::chrono::steady_clock::now();
  for (int i = 0; i < 30; ++i) {
    // Changes a new cell each round, so there is always something undrawn while the terminal is
    // gone.
    pc::Screen().cells[0][i].ch = '*';
    check(!host::sysop::LocalKeyWaiting(), "no keys from a closed terminal");
    host::loop::IdleWait(10);
  }
  // Thirty waits of 10 ms ask for about 300 ms; 200 leaves slack, yet waits that returned at once
  // would fail. This is check 32, after the hang-up check and the thirty in the loop.
  check(MillisecondsSince(idle) >= 200, "idle waits still wait with the terminal gone");
  check.Finish();
}

void Headless() {
  Checks check;
  host::sysop::StartSysopTerminal();
  check(!host::sysop::Interactive() && !host::sysop::HasLocalKeyboard() && host::sysop::KeyboardDescriptor() == -1,
        "headless console");
  // The cast matters where char is signed: \xC9 must arrive as 201, not as a negative number.
  for (char c : std::string("Caller \x01 \xC9\r\n\x07")) host::sysop::EchoReport(static_cast<std::uint8_t>(c));
  std::string line;
  check(host::sysop::ReadStdinLine(line, 255), "a line from standard input");
  for (char c : line + "\n") host::sysop::EchoReport(static_cast<std::uint8_t>(c));
  // Standard input must hold exactly one line, or this second read would succeed.
  check(!host::sysop::ReadStdinLine(line, 255), "end of input");
  check.Finish();
}

void IdleKeys() {
  Checks check;
  host::sysop::StartSysopTerminal();
  host::sysop::RenderScreen();
  // The parent types k when it sees the screen.
  const auto start = std::chrono::steady_clock::now();
  while (!host::sysop::LocalKeyWaiting() && MillisecondsSince(start) < 2000) host::loop::IdleWait(3000);
  // Each wait asks for 3000 ms, more than the 2000 allowed, so one that slept its full time
  // despite the key would fail here.
  check(MillisecondsSince(start) < 2000, "the idle waits end when a key arrives");
  check(host::sysop::LocalKeyWaiting() && host::sysop::ReadLocalKey() == 'k', "the key k");
  // Then ESC alone, then Alt-H.
  check(host::sysop::ReadLocalKey() == 27, "ESC alone after the wait");
  const std::uint8_t first = host::sysop::ReadLocalKey();
  const std::uint8_t second = host::sysop::ReadLocalKey();
  check(first == 0 && second == 35, "Alt-H reads as 0, 35");
  check.Finish();
}

// Reads keys until q, or until a termination signal ends the wait, and ends
// with the keys read in hexadecimal after the final screen.
void KeysUntilQ() {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  host::os::InstallSignalHandlers();
  host::sysop::StartSysopTerminal();
  FillTestScreen(pc::Screen());
  host::sysop::RenderScreen();
  std::string read;
  // A 0 alone doesn't end the loop, as it is also the first half of an extended key; it does only
  // when a stop was signalled. Up followed by q gives "00 48 ".
  for (std::uint8_t key; (key = host::sysop::ReadLocalKey()) != 'q' && !(key == 0 && host::os::StopSignalled());) {
    // Two digits, a space and the terminator fill it exactly.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", key);
    read += hex;
  }
  host::os::ExitWithMessage(host::os::ExitCode::ended, "keys: " + read);
}

const std::map<std::string, std::function<void()>> kScenarios = {
    {"draw", Draw},         {"bell", BellAndShortScreen}, {"crash", Crash},     {"hangup", Hangup},
    {"headless", Headless}, {"idle-keys", IdleKeys},      {"keys", KeysUntilQ},
};

}  // namespace

testing_support::PtyOptions Options(const std::string& scenario) {
  testing_support::PtyOptions options;
  // The filter must match the names given to RegisterTest below, or the child would end without
  // running its scenario.
  options.argv = {SelfPath(), "--gtest_filter=TerminalChild.Run", "--gtest_color=no"};
  options.environment = {std::string(kScenarioVariable) + "=" + scenario};
  return options;
}

void PutText(pc::TextScreen& screen, int column, int row, const std::string& text, std::uint8_t attr) {
  // Columns and rows count from 1, and callers must pass valid starting ones. Text past the right
  // edge is cut, not wrapped.
  for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= pc::kScreenColumns; ++i)
    screen.cells[row - 1][column - 1 + static_cast<int>(i)] = {static_cast<std::uint8_t>(text[i]), attr};
}

void FillTestScreen(pc::TextScreen& screen) {
  screen = pc::TextScreen{};
  // One corner, 78 bars and the other corner make the 80 columns.
  PutText(screen, 1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 0x1F);
  PutText(screen, 1, 2, "\xBA", 0x1F);
  // The length is needed because the twelfth byte is a zero: without it the string would end there
  // and lose \xFF too.
  PutText(screen, 3, 2, std::string("\x01\x10\x1B Ab\xB0\xB1\xB2\xDB\x7F\x00\xFF", 13), 0x0E);
  // Escape sequences inside cells are glyphs, never commands to the terminal.
  PutText(screen, 20, 2, "\x1B]2;PWNED\x07\x1B[2J", 0x07);
  PutText(screen, 80, 2, "\xBA", 0x1F);
  // Letters A to P take the sixteen foreground colours on background 4; the next loop takes
  // backgrounds 0 to 7, so b = 3 puts attribute 0x3F in column 20.
  for (int i = 0; i < 16; ++i) PutText(screen, 1 + i, 3, std::string(1, static_cast<char>('A' + i)), 0x40 | i);
  for (int b = 0; b < 8; ++b) PutText(screen, 17 + b, 3, "#", static_cast<std::uint8_t>(b << 4 | 0x0F));
  // Sets the attribute's top bit, which both loops above leave clear.
  PutText(screen, 25, 3, "Bl", 0x8A);
  PutText(screen, 1, 25, std::string(80, ' '), 0x70);
  PutText(screen, 2, 25, "Status", 0x70);
  // The bottom right corner is a case of its own: writing there can make a terminal scroll.
  PutText(screen, 80, 25, "E", 0x71);
  screen.cursorColumn = 10;
  screen.cursorRow = 5;
}

}  // namespace terminal_child

namespace {

class TerminalChildRun : public ::testing::Test {
 public:
  explicit TerminalChildRun(std::string scenario) : scenario_(std::move(scenario)) {}
  void TestBody() override {
    const auto found = terminal_child::kScenarios.find(scenario_);
    // A scenario name missing from the table fails the child's test instead of calling through an
    // end iterator.
    ASSERT_NE(found, terminal_child::kScenarios.end()) << scenario_;
    found->second();
  }

 private:
  std::string scenario_;
};

// TerminalChild.Run exists only in the child, whose environment names the
// scenario: a normal run or a listing of the tests (as ctest's discovery
// makes) has no such case.
[[maybe_unused]] const bool kChildRegistered = [] {
  // Runs before main, since gtest needs its tests registered before RUN_ALL_TESTS. The scenario
  // table is consulted only later, in the test body.
  const char* scenario = std::getenv(terminal_child::kScenarioVariable);
  if (scenario == nullptr) return false;
  ::testing::RegisterTest("TerminalChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          [name = std::string(scenario)]() -> ::testing::Test* { return new TerminalChildRun(name); });
  return true;
}();

}  // namespace
