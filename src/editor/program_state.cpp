/*
 * Returns the program to its start state by calling each module's own reset in turn, the host
 * layer first and the editor last.
 */
#include "editor/program_state.h"

#include "door/door_config.h"
#include "editor/score_file.h"
#include "host/loop/host_state.h"
#include "kit/settings.h"
#include "screen/ansi.h"
#include "serial/fossil_port.h"
#include "terminal/input.h"

namespace editor {

void ResetProgramState() {
  host::loop::ResetHostState();
  screen::AnsiInit();
  serial::ResetFossilPort();
  kit::ResetKit();
  terminal::ResetInputState();
  door::SetCommandLine({});
  ResetEditor();
}

}  // namespace editor
