#pragma once
// One run of the built program for a caller on COM1, the local console on a
// pseudo-terminal of its own: started in a temporary BBS with the test's
// command line and environment (argv[0] may be a program that starts the
// door), both sides read while the test waits, and what each side saw.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/bbs_session.h"
#include "support/plain_text.h"
#include "support/process_probe.h"
#include "support/pty_process.h"
#include "support/vterm_screen.h"

namespace testing_support {

class DoorSession {
 public:
  explicit DoorSession(CallerKind kind = CallerKind::pseudoTerminal) : caller(kind) {}

  // argv[0] is the program started: the door itself or a program that
  // starts it with the rest of argv.
  void Start(const TempBbs& bbs, std::vector<std::string> environment = {},
             std::vector<std::string> argv = {SKORPAD_BINARY});

  // Reads both sides (so neither blocks on a full terminal) until the
  // condition holds or the time is up; whether it holds.
  bool Pump(const std::function<bool()>& done, int timeoutMs);

  // The caller's screen ends at the command position after a record panel.
  bool AtCommandPrompt() const;
  bool PumpToPrompt(int timeoutMs);

  // The caller types a command and the door answers with the panel redrawn,
  // the expected text in what it sent since.
  bool CallerCommand(const std::string& keys, const std::string& expected, int timeoutMs);

  // Whether the program has ended (it is not reaped here).
  bool Ended() const;

  // Waits for the end, both sides read meanwhile, and takes the caller's
  // last bytes.
  ProcessEnd Finish(int timeoutMs);

  // The final screen that the program printed to the normal terminal at its
  // end, as plain text.
  std::string FinalScreenText() const;

  // The local console as libvterm renders everything the program drew.
  std::unique_ptr<VtermScreen> LocalScreen() const;

  CallerLine caller;
  std::unique_ptr<PtyProcess> console;
};

}  // namespace testing_support
