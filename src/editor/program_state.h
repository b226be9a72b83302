#pragma once
// The state of the whole program, module by module.

namespace editor {

// Puts every module's state back to program start, from the host layer up
// (tests): the screen, the exit hook and the real host drivers, the ANSI
// interpreter and the colour, the FOSSIL port, the door kit's records, the key
// flags, the command line and the editor's state.
void ResetProgramState();

}  // namespace editor
