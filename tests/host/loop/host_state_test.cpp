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
#include "host/os/os_state.h"
#include "host/os/terminal_modes.h"
#include "host/sysop/keyboard.h"
#include "host/sysop/sysop_state.h"
#include "host/sysop/sysop_terminal.h"
#include "host/watch/node_socket.h"
#include "pc/screen.h"
#include "support/doubles.h"

namespace {

// Does nothing; it is there to make the exit hook pointer non-null before the reset.
void NoHook() {}

class NoDos final : public host::loop::DosInterrupts {
 public:
  void Call(std::uint8_t, pc::Registers&) override {}
};

// Opens a port the way a handed-over line is opened: the offer first, then the driver's init call,
// which reads it. DOOR_COM<n> must be unset for that port, because it would win over the offer.
bool OpenPort(std::uint16_t port, int fd) {
  host::line::OfferLine(port, "fd:" + std::to_string(fd));
  pc::Registers regs;
  regs.setAh(host::line::fossil::kInit);
  regs.dx = port;
  host::line::FossilInterrupt(regs);
  return regs.ax == host::line::fossil::kSignature;
}

// A watcher connected to the console socket at the path, and taken in.
bool ConnectWatcher(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies one byte less than the field holds; the zeroed structure supplies the terminator.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // The connection waits in the backlog, so connect() returns although nobody has accepted yet.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  // Hands over a made-up poll result, the listener marked readable, so that the waiting watcher is
  // taken in without running the idle wait. The client end stays open, as closing it would be a
  // hang-up.
  host::watch::ServeNodeSocketDescriptor({host::watch::NodeSocket().listener.get(), POLLIN, POLLIN});
  return host::watch::NodeSocket().watchers.size() == 1;
}

// What is not back at the start state, one name per piece; empty when all is.
std::string DirtyPieces(int handedOverFd, int flagsBefore, const std::string& socketPath,
                        void (*segvHandlerBefore)(int)) {
  // Collects names instead of stopping at the first failure, so one run shows every piece that was
  // left dirty.
  std::string dirty;
  const auto check = [&dirty](bool clean, const char* piece) {
    if (!clean) dirty += std::string(piece) + " ";
  };
  const host::line::LineTable& lines = host::line::Lines();
  check(lines.open.empty() && lines.offered.empty() && lines.installedDriver == nullptr && lines.polled.empty(),
        "lines");
  // The descriptor belongs to whoever handed it over, so its file status flags must read as they
  // did before the port was opened.
  check(fcntl(handedOverFd, F_GETFL) == flagsBefore, "handed-over descriptor");
  const host::sysop::KeyboardState& keys = host::sysop::Sysop().keys;
  check(keys.installed == nullptr && keys.decodedKeys.empty() && !pc::KeyDecoderPending(keys.decoder) &&
            !keys.decoder.eightBitMeta,
        "keyboard");
  // The start state is not zero throughout: the node number goes back to 1.
  const host::os::DoorLogState& log = host::os::Os().doorLog;
  check(log.endReason.empty() && log.endRemedy.empty() && !log.off && log.pendingReport.empty() && log.node == 1 &&
            log.defaultFileName.empty() && log.signalSafeFileName[0] == '\0' && log.utcOffsetSeconds == 0,
        "door log");
  const host::sysop::SysopState& console = host::sysop::Sysop();
  check(console.mode == host::sysop::SysopMode::undecided && console.unsent.Empty() && console.reportSink == nullptr &&
            !console.terminalGone && !console.shutDown && !console.bellPending,
        "console");
  const host::watch::NodeSocketState& socket = host::watch::NodeSocket();
  // The socket file must be gone from the disk too, not just the state in memory.
  check(!host::watch::NodeSocketOpen() && socket.watchers.empty() && socket.path.empty() &&
            socket.report.caller.empty() && socket.report.doing.empty() && !std::filesystem::exists(socketPath),
        "console socket");
  const host::os::ExitPathState& exitPath = host::os::Os().exitPath;
  check(exitPath.hook == nullptr && !exitPath.hookRan && !exitPath.throwsForTests && !exitPath.rehearsal &&
            exitPath.hangupSeen == 0 && exitPath.terminateSeen == 0,
        "exit path");
  // With a null new action sigaction() just reads the handler. It is compared with the one found
  // at the start, which need not be the default.
  struct sigaction segv {};
  sigaction(SIGSEGV, nullptr, &segv);
  check(!host::os::Os().fatalEnd.installed && host::os::Os().fatalEnd.endLogged == 0 &&
            host::os::Os().fatalEnd.cleanup == nullptr && segv.sa_handler == segvHandlerBefore,
        "fatal end");
  check(host::os::HeldTerminalCount() == 0, "held terminals");
  // A doorDueMs of -1 means that the door has given no moment; 0 would be a moment already due.
  check(
      !host::loop::Loop().deadlineSet && host::loop::Loop().doorDueMs == -1 && host::loop::Loop().dosHandler == nullptr,
      "idle wait");
  check(host::os::InstalledClock() == nullptr, "clock");
  check(!host::os::Os().inheritedFds.noted && host::os::Os().inheritedFds.open.empty(), "inherited descriptors");
  // Looks at the same cell and cursor row that the dirtying step changed.
  check(pc::Screen().cells[0][0].ch == ' ' && pc::Screen().cursorRow == 1, "screen");
  return dirty;
}

// Dirties every piece of host state, resets, and exits 0 when all of it is
// back (a child process: it installs the signal handlers of a run).
[[noreturn]] void DirtyEverythingThenReset() {
  // The exit code tells where a run ended: 1 is a piece left dirty, and the higher codes are steps
  // of the preparation that failed.
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::_Exit(2);
  // Has to be read before OpenPort(), which may change the flags.
  const int flagsBefore = fcntl(pair[0], F_GETFL);
  struct sigaction segvBefore {};  // a sanitizer's handler, or none
  sigaction(SIGSEGV, nullptr, &segvBefore);
  testing_support::FakeClock clock;
  testing_support::RecordingFossil fossil;
  NoDos dos;

  // Port 2 gets a pseudo-terminal because a socket has no terminal modes to hold; that is why one
  // held terminal is expected with two ports open.
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::_Exit(4);
  host::os::NoteInheritedDescriptors();
  if (!OpenPort(0, pair[0])) std::_Exit(3);
  if (!OpenPort(2, slave)) std::_Exit(4);
  if (host::os::HeldTerminalCount() != 1) std::_Exit(5);
  // Port 1 is offered a line but not opened, so the table holds an offer without an open port as
  // well.
  host::line::OfferLine(1, "telnet:99");
  host::line::LineDescriptors();
  host::line::SetFossilDriver(&fossil);
  // ESC and z make a finished key; the last ESC starts another sequence and leaves the decoder
  // waiting in the middle of it.
  const std::uint8_t altZ[] = {0x1b, 'z', 0x1b};
  std::string decoded;
  for (std::uint8_t byte : altZ) pc::DecodeKeyByte(host::sysop::Sysop().keys.decoder, byte, decoded);
  host::sysop::Sysop().keys.decodedKeys.push_back('x');
  host::sysop::Sysop().keys.decoder.eightBitMeta = true;
  host::os::SetDoorLogFileName("SOME.LOG");
  host::os::SetDoorLogNode(7);
  host::os::SetEndReason("a reason", "a remedy");
  host::os::TurnDoorLogOff();
  // One byte without a line end stays in the pending report, since a report is written when its
  // line is complete.
  host::os::LogReportByte('r');
  host::sysop::DecideSysopMode(false);
  host::sysop::Sysop().unsent.Append("waiting");
  host::sysop::Sysop().terminalGone = true;
  host::sysop::Sysop().bellPending = true;
  std::string sink;
  host::sysop::CaptureReportsForTests(&sink);
  host::os::RegisterExitHook(NoHook);
  host::os::SetExitThrowsForTests(true);
  host::os::RehearseExits(true);
  host::os::InstallSignalHandlers();
  // The handlers must be installed by now: they note the two signals, whose default action would
  // end the process here.
  raise(SIGHUP);
  raise(SIGTERM);
  host::loop::SetIdleDeadline(1000);
  host::loop::WakeWithin(1000);
  host::loop::SetDosInterrupts(&dos);
  host::os::SetClock(&clock);
  pc::Screen().cells[0][0].ch = 'X';
  pc::Screen().cursorRow = 9;
  // mkdtemp() writes the final name over the X characters, so this must be an array and not a
  // pointer to a literal.
  char directory[] = "/tmp/host_state_XXXXXX";
  if (mkdtemp(directory) == nullptr) std::_Exit(6);
  // DOOR_CONSOLE names the directory; the socket file for node 3 is created inside it.
  setenv("DOOR_CONSOLE", directory, 1);
  host::watch::OpenNodeSocket(3);
  const std::string socketPath = std::string(directory) + "/" + host::watch::NodeSocketName(3);
  if (!ConnectWatcher(socketPath)) std::_Exit(7);
  host::watch::SetNodeCaller("Night Owl");
  host::watch::SetNodeDoing("chat");

  host::loop::ResetHostState();
  const std::string dirty = DirtyPieces(pair[0], flagsBefore, socketPath, segvBefore.sa_handler);
  // Works on an empty directory only, so it relies on the reset having removed the socket file.
  rmdir(directory);
  std::fputs(dirty.c_str(), stderr);
  // Ends the child without running exit handlers or static destructors, so nothing more happens
  // after the verdict.
  std::_Exit(dirty.empty() ? 0 : 1);
}

TEST(HostState, ResetBringsEveryRoomBackToTheStartState) {
  // The empty pattern demands a silent stderr, and on failure the names of the dirty pieces appear
  // in the test's message.
  EXPECT_EXIT(DirtyEverythingThenReset(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
