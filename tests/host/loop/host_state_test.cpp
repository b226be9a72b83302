// The reset of the whole host layer: every room's state, dirtied at once,
// comes back as a program starts with it.
#include "host/loop/host_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/console/console_socket.h"
#include "host/console/console_state.h"
#include "host/console/keyboard.h"
#include "host/console/sysop_terminal.h"
#include "host/line/fossil_driver.h"
#include "host/line/line_settings.h"
#include "host/line/line_table.h"
#include "host/loop/idle_wait.h"
#include "host/loop/loop_state.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/fatal_end.h"
#include "host/os/inherited_fds.h"
#include "host/os/terminal_modes.h"
#include "pc/screen.h"
#include "support/doubles.h"

namespace {

void NoHook() {}
const char* NoMeaning(int) { return "none"; }

class NoDos final : public host::DosInterrupts {
 public:
  void Call(std::uint8_t, host::Registers&) override {}
};

bool OpenPort(std::uint16_t port, int fd) {
  host::OfferLine(port, "fd:" + std::to_string(fd));
  host::Registers regs;
  regs.setAh(host::fossil::kInit);
  regs.dx = port;
  host::FossilInterrupt(regs);
  return regs.ax == host::fossil::kSignature;
}

// A watcher connected to the console socket at the path, and taken in.
bool ConnectWatcher(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  host::ServeConsoleDescriptor({host::Console().socket.listener.get(), POLLIN, POLLIN});
  return host::Console().socket.watchers.size() == 1;
}

// What is not back at the start state, one name per piece; empty when all is.
std::string DirtyPieces(int handedOverFd, int flagsBefore, const std::string& socketPath,
                        void (*segvHandlerBefore)(int)) {
  std::string dirty;
  const auto check = [&dirty](bool clean, const char* piece) {
    if (!clean) dirty += std::string(piece) + " ";
  };
  const host::LineTable& lines = host::Lines();
  check(lines.open.empty() && lines.offered.empty() && lines.installedDriver == nullptr && lines.polled.empty(),
        "lines");
  check(fcntl(handedOverFd, F_GETFL) == flagsBefore, "handed-over descriptor");
  const host::KeyboardState& keys = host::Keys();
  check(keys.installed == nullptr && keys.decodedKeys.empty() && !host::KeyDecoderPending(keys.decoder) &&
            !keys.decoder.eightBitMeta,
        "keyboard");
  const host::DoorLogState& log = host::DoorLogStatus();
  check(log.endReason.empty() && log.endRemedy.empty() && !log.off && log.pendingReport.empty() && log.node == 1 &&
            log.defaultFileName.empty() && log.exitCodeMeaning == nullptr && log.signalSafeFileName[0] == '\0' &&
            log.utcOffsetSeconds == 0,
        "door log");
  const host::ConsoleState& console = host::Console();
  check(console.mode == host::ConsoleMode::undecided && console.unsent.Empty() && console.reportSink == nullptr &&
            !console.terminalGone && !console.shutDown && !console.bellPending,
        "console");
  const host::ConsoleSocketState& socket = host::Console().socket;
  check(!host::ConsoleSocketOpen() && socket.watchers.empty() && socket.path.empty() && socket.report.caller.empty() &&
            socket.report.doing.empty() && !std::filesystem::exists(socketPath),
        "console socket");
  const host::ExitPathState& exitPath = host::ExitPath();
  check(exitPath.hook == nullptr && !exitPath.hookRan && !exitPath.throwsForTests && !exitPath.rehearsal &&
            exitPath.hangupSeen == 0 && exitPath.terminateSeen == 0,
        "exit path");
  struct sigaction segv {};
  sigaction(SIGSEGV, nullptr, &segv);
  check(!host::FatalEnd().installed && host::FatalEnd().endLogged == 0 && host::FatalEnd().cleanup == nullptr &&
            segv.sa_handler == segvHandlerBefore,
        "fatal end");
  check(host::HeldTerminalCount() == 0, "held terminals");
  check(!host::Loop().deadlineSet && host::Loop().doorDueMs == -1 && host::Loop().dosHandler == nullptr, "idle wait");
  check(host::InstalledClock() == nullptr, "clock");
  check(!host::InheritedFds().noted && host::InheritedFds().open.empty(), "inherited descriptors");
  check(host::Screen().cells[0][0].ch == ' ' && host::Screen().cursorRow == 1, "screen");
  return dirty;
}

// Dirties every piece of host state, resets, and exits 0 when all of it is
// back (a child process: it installs the signal handlers of a run).
[[noreturn]] void DirtyEverythingThenReset() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::_Exit(2);
  const int flagsBefore = fcntl(pair[0], F_GETFL);
  struct sigaction segvBefore {};  // a sanitizer's handler, or none
  sigaction(SIGSEGV, nullptr, &segvBefore);
  testing_support::FakeClock clock;
  testing_support::RecordingFossil fossil;
  NoDos dos;

  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::_Exit(4);
  host::NoteInheritedDescriptors();
  if (!OpenPort(0, pair[0])) std::_Exit(3);
  if (!OpenPort(2, slave)) std::_Exit(4);
  if (host::HeldTerminalCount() != 1) std::_Exit(5);
  host::OfferLine(1, "telnet:99");
  host::LineDescriptors();
  host::SetFossilDriver(&fossil);
  const std::uint8_t altZ[] = {0x1b, 'z', 0x1b};
  std::string decoded;
  for (std::uint8_t byte : altZ) host::DecodeKeyByte(host::Keys().decoder, byte, decoded);
  host::Keys().decodedKeys.push_back('x');
  host::Keys().decoder.eightBitMeta = true;
  host::SetDoorLogFileName("SOME.LOG");
  host::SetDoorLogNode(7);
  host::SetEndReason("a reason", "a remedy");
  host::TurnDoorLogOff();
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
  host::RehearseExits(true);
  host::InstallSignalHandlers();
  raise(SIGHUP);
  raise(SIGTERM);
  host::SetIdleDeadline(1000);
  host::WakeWithin(1000);
  host::SetDosInterrupts(&dos);
  host::SetClock(&clock);
  host::Screen().cells[0][0].ch = 'X';
  host::Screen().cursorRow = 9;
  char directory[] = "/tmp/host_state_XXXXXX";
  if (mkdtemp(directory) == nullptr) std::_Exit(6);
  setenv("DOOR_CONSOLE", directory, 1);
  host::OpenConsoleSocket(3);
  const std::string socketPath = std::string(directory) + "/" + host::ConsoleSocketName(3);
  if (!ConnectWatcher(socketPath)) std::_Exit(7);
  host::SetNodeCaller("Night Owl");
  host::SetNodeDoing("chat");

  host::ResetHostState();
  const std::string dirty = DirtyPieces(pair[0], flagsBefore, socketPath, segvBefore.sa_handler);
  rmdir(directory);
  std::fputs(dirty.c_str(), stderr);
  std::_Exit(dirty.empty() ? 0 : 1);
}

TEST(HostState, ResetBringsEveryRoomBackToTheStartState) {
  EXPECT_EXIT(DirtyEverythingThenReset(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
