#pragma once
// Runs of the built program as a BBS makes them, for end-to-end tests: a
// temporary copy of the sample BBS, the local console on a pseudo-terminal
// of its own and, for a remote run, the caller at the far end of the line
// that the door opens as COM1. What either side sees is rendered by libvterm.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/pty_process.h"
#include "support/timeouts.h"
#include "support/vterm_screen.h"

namespace testing_support {

// What the end-to-end tests type at a terminal, and a line the door shows.
namespace typed {
inline const std::string kClearField = "\x19";  // Ctrl-Y empties the line editor's field
inline const std::string kAltC =
    "\x1b"
    "c";
inline const std::string kAltH =
    "\x1b"
    "h";
inline const std::string kAltK =
    "\x1b"
    "k";
inline const std::string kAltZ =
    "\x1b"
    "z";
inline const std::string kCarrierLine = "carrier dropped, returning to bbs ...";
}  // namespace typed

// A DOOR.SYS of the first 19 lines: Night Owl on COM1 at 38400 bps, 59
// minutes left.
extern const std::string kCallerDoorSys;

// The sample BBS (examples/: SKORPAD.CFG, NODE1/DOOR.SYS, DATA/STAKKA.DAT)
// copied into a temporary directory, removed at the end.
class TempBbs {
 public:
  TempBbs();
  ~TempBbs();
  TempBbs(const TempBbs&) = delete;
  TempBbs& operator=(const TempBbs&) = delete;

  bool Ready() const { return !root_.empty(); }
  const std::filesystem::path& Root() const { return root_; }
  std::string ScoreBytes() const;
  void WriteScores(const std::string& bytes) const;
  void WriteDoorSys(const std::string& bytes) const;

 private:
  std::filesystem::path root_;
};

// How the caller reaches the door.
enum class CallerKind {
  pseudoTerminal,  // the master side of a pseudo-terminal, the door opening its slave by path
  telnet,          // one end of a socket pair, the door inheriting the other as "telnet:N"
};

// The caller's end of the line. The door's end is held open here until the
// door has sent its first bytes, so that the caller reads the line as closed
// only once the door has closed it.
class CallerLine {
 public:
  explicit CallerLine(CallerKind kind = CallerKind::pseudoTerminal);
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // The line is set up and the caller has not hung up.
  bool Open() const { return end_ >= 0; }
  CallerKind Kind() const { return kind_; }
  // The value of DOOR_COM1 that hands the door this line.
  std::string DoorSetting() const;
  // The descriptors the door inherits: {number in the program, descriptor here}.
  std::vector<std::pair<int, int>> InheritedFds() const;

  // Everything received, as it came off the line.
  const std::string& Received() const { return received_; }
  // What the caller's terminal shows of it: for a telnet line the data
  // bytes, its commands removed and IAC IAC as 255.
  std::string Shown() const;
  // The door has closed the line.
  bool Closed() const { return closed_; }
  // The caller's end itself, for a test that reads and writes it from
  // threads of its own.
  int EndFd() const { return end_; }

  // Sends bytes as they stand (telnet commands included); false when the
  // line takes them no more.
  bool Type(std::string_view bytes);
  // Takes whatever the door has sent, waiting at most the given time for
  // the first bytes.
  void Drain(int timeoutMs);
  // The caller hangs up: its end is closed.
  void HangUp();

 private:
  void Release();

  CallerKind kind_;
  int end_ = -1;   // the caller's end
  int held_ = -1;  // the door's end, until the door is up
  std::string slavePath_;
  bool closed_ = false;
  std::string received_;
};

// One run of the built program (or of another door, program) in a BBS:
// local (/L) when no caller is given, otherwise with that caller on COM1;
// environment holds settings ("NAME=value") of its own.
class DoorRun {
 public:
  DoorRun(const TempBbs& bbs, CallerLine* caller, const std::vector<std::string>& environment = {},
          const std::string& program = SKORPAD_BINARY);
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  bool Started() const { return console_->Started(); }
  PtyProcess& Sysop() { return *console_; }
  const PtyProcess& Sysop() const { return *console_; }

  // Reads both sides (so neither blocks on a full terminal) until the
  // condition holds or the time is up; whether it holds.
  bool Pump(const std::function<bool()>& done, int timeoutMs = kTimeoutMs);

  // Both terminals as everything received so far renders them.
  std::unique_ptr<VtermScreen> LocalScreen() const;
  std::unique_ptr<VtermScreen> CallerScreen() const;
  std::string LocalRow(int row) const { return LocalScreen()->RowText(row); }
  // Where the caller's screen differs from the local one on rows 1 to 24
  // (the status bar is the sysop's alone); "" when they agree.
  std::string ScreenDifferences() const;
  // Both screens show the text in the row and have the cursor at the column
  // and row given.
  bool BothShow(int row, std::string_view text, int cursorColumn, int cursorRow) const;

  // Waits for the end, both sides read meanwhile.
  ProcessEnd Wait(int timeoutMs = kTimeoutMs);

 private:
  CallerLine* caller_;
  std::unique_ptr<PtyProcess> console_;
};

// One remote session for a test: the sample BBS with kCallerDoorSys, the
// caller on a pseudo-terminal line, and the door started and run until both
// screens show the command prompt.
class RemoteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override;

  bool AtCommandPrompt() const { return run->BothShow(2, "command:", 22, 2); }

  TempBbs bbs;
  CallerLine caller;
  std::unique_ptr<DoorRun> run;
};

}  // namespace testing_support
