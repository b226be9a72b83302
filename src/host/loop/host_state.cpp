#include "host/loop/host_state.h"

#include "host/console/keyboard.h"
#include "host/console/sysop_terminal.h"
#include "host/line/line_table.h"
#include "host/loop/loop_state.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/fatal_end.h"
#include "host/os/inherited_fds.h"
#include "host/os/wakeup.h"
#include "pc/screen.h"

namespace host {

void ResetHostState() {
  ResetScreen();
  SetClock(nullptr);
  ResetExitPath();
  ResetInheritedFds();
  ResetDoorLog();
  DrainWakeup();
  ResetLineTable();
  ResetSysopTerminal();
  // After the console, whose fatal-signal handlers pass the signal on to these.
  ResetFatalEnd();
  ResetKeyboard();
  ResetLoop();
}

}  // namespace host
