#include "host/loop/host_state.h"

#include "host/console/keyboard.h"
#include "host/line/fossil_driver.h"
#include "host/line/line_settings.h"
#include "host/loop/dos.h"
#include "host/os/clock.h"
#include "host/os/exit.h"
#include "pc/screen.h"

namespace host {

void ResetHostState() {
  ResetScreen();
  SetClock(nullptr);
  SetKeyboard(nullptr);
  SetFossilDriver(nullptr);
  ClearAssignedLines();
  SetDosInterrupts(nullptr);
  RegisterExitHook(nullptr);
  ResetExitHookForTests();
}

}  // namespace host
