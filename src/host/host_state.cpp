/*
 * Undoes what callers installed in the host layer: null brings back the Linux DOS and FOSSIL
 * handlers, and a newly registered exit hook can run.
 */
#include "host/host_state.h"

#include "host/clock.h"
#include "host/dos.h"
#include "host/exit.h"
#include "host/fossil_driver.h"
#include "host/keyboard.h"
#include "host/line_settings.h"
#include "host/screen.h"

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
