/*
 * Puts the host layer back to its start state by calling each room's own reset in turn. It holds
 * no state itself, so a room whose reset is not called here carries its state into the next test.
 */
#include "host/loop/host_state.h"

#include "host/line/line_table.h"
#include "host/loop/loop_state.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/fatal_end.h"
#include "host/os/inherited_fds.h"
#include "host/os/wakeup.h"
#include "host/sysop/keyboard.h"
#include "host/sysop/sysop_terminal.h"
#include "host/watch/node_socket.h"
#include "pc/screen.h"

namespace host::loop {

void ResetHostState() {
  pc::ResetScreen();
  os::SetClock(nullptr);
  os::ResetExitPath();
  os::ResetInheritedFds();
  os::ResetDoorLog();
  os::DrainWakeup();
  line::ResetLineTable();
  watch::CloseNodeSocket();
  sysop::ResetSysopTerminal();
  // After the console, whose fatal-signal handlers pass the signal on to these.
  os::ResetFatalEnd();
  sysop::ResetKeyboard();
  // Replaces the loop state whole: the poll list, both due moments and an installed interrupt
  // handler go together.
  ResetLoop();
}

}  // namespace host::loop
