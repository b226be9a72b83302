// The reset of the whole host layer: every room's state, dirtied at once,
// comes back as a program starts with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/console/console_state.h"
#include "host/console/keyboard.h"
#include "host/console/sysop_terminal.h"
#include "host/line/fossil_driver.h"
#include "host/line/line_settings.h"
#include "host/line/line_table.h"
#include "host/loop/host_state.h"
#include "host/loop/idle_wait.h"
#include "host/loop/loop_state.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "pc/screen.h"
#include "support/doubles.h"

namespace {

void NoHook() {}
const char* NoMeaning(int) { return "none"; }

class NoDos final : public host::DosInterrupts {
 public:
  void Call(std::uint8_t, host::Registers&) override {}
};

bool OpenCom1(int fd) {
  host::AssignLine(0, "fd:" + std::to_string(fd));
  host::Registers regs;
  regs.setAh(host::fossil::kInit);
  host::FossilInterrupt(regs);
  return regs.ax == host::fossil::kSignature;
}

// What is not back at the start state, one name per piece; empty when all is.
std::string DirtyPieces(int handedOverFd, int flagsBefore) {
  std::string dirty;
  const auto check = [&dirty](bool clean, const char* piece) {
    if (!clean) dirty += std::string(piece) + " ";
  };
  const host::LineTable& lines = host::Lines();
  check(lines.open.empty() && lines.assigned.empty() && lines.installedDriver == nullptr, "lines");
  check(fcntl(handedOverFd, F_GETFL) == flagsBefore, "handed-over descriptor");
  const host::KeyboardState& keys = host::Keys();
  check(keys.installed == nullptr && keys.decodedKeys.empty() && !host::KeyDecoderPending(keys.decoder) &&
            !keys.decoder.eightBitMeta,
        "keyboard");
  const host::DoorLogState& log = host::DoorLogStatus();
  check(log.endReason.empty() && log.pendingReport.empty() && log.node == 1 && log.defaultFileName.empty() &&
            log.exitCodeMeaning == nullptr,
        "door log");
  const host::ConsoleState& console = host::Console();
  check(console.mode == host::ConsoleMode::undecided && console.unsent.Empty() && console.reportSink == nullptr &&
            !console.terminalGone && !console.shutDown && !console.bellPending,
        "console");
  const host::ExitPathState& exitPath = host::ExitPath();
  check(exitPath.hook == nullptr && !exitPath.hookRan && !exitPath.throwsForTests && exitPath.hangupSeen == 0 &&
            exitPath.terminateSeen == 0,
        "exit path");
  check(!host::Loop().deadlineSet && host::Loop().dosHandler == nullptr, "idle wait");
  check(host::InstalledClock() == nullptr, "clock");
  check(host::Screen().cells[0][0].ch == ' ' && host::Screen().cursorRow == 1, "screen");
  return dirty;
}

// Dirties every piece of host state, resets, and exits 0 when all of it is
// back (a child process: it installs the signal handlers of a run).
[[noreturn]] void DirtyEverythingThenReset() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::_Exit(2);
  const int flagsBefore = fcntl(pair[0], F_GETFL);
  testing_support::FakeClock clock;
  testing_support::RecordingFossil fossil;
  NoDos dos;

  if (!OpenCom1(pair[0])) std::_Exit(3);
  host::AssignLine(1, "telnet:99");
  host::SetFossilDriver(&fossil);
  const std::uint8_t altZ[] = {0x1b, 'z', 0x1b};
  std::string decoded;
  for (std::uint8_t byte : altZ) host::DecodeKeyByte(host::Keys().decoder, byte, decoded);
  host::Keys().decodedKeys.push_back('x');
  host::Keys().decoder.eightBitMeta = true;
  host::SetDoorLogFileName("SOME.LOG");
  host::SetDoorLogNode(7);
  host::SetEndReason("a reason");
  host::SetExitCodeMeaning(NoMeaning);
  host::LogReportByte('r');
  host::DecideConsole(false);
  host::Console().unsent.Append("waiting");
  host::Console().terminalGone = true;
  host::Console().bellPending = true;
  std::string sink;
  host::CaptureReportsForTests(&sink);
  host::RegisterExitHook(NoHook);
  host::SetExitThrowsForTests(true);
  host::InstallSignalHandlers();
  raise(SIGHUP);
  raise(SIGTERM);
  host::SetIdleDeadline(1000);
  host::SetDosInterrupts(&dos);
  host::SetClock(&clock);
  host::Screen().cells[0][0].ch = 'X';
  host::Screen().cursorRow = 9;

  host::ResetHostState();
  const std::string dirty = DirtyPieces(pair[0], flagsBefore);
  std::fputs(dirty.c_str(), stderr);
  std::_Exit(dirty.empty() ? 0 : 1);
}

TEST(HostState, ResetBringsEveryRoomBackToTheStartState) {
  EXPECT_EXIT(DirtyEverythingThenReset(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
