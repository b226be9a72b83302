#pragma once
// The descriptors the program was started with. A line handed over by the
// BBS ("fd:N", "telnet:N", "serial:N", stdio, a DOOR32.SYS handle) must be
// one of them: a number the BBS did not pass open may by now be one of the
// program's own descriptors (its wake-up pipe, the sysop's terminal, a
// socket), which is never the caller's line.
#include <vector>

namespace host::os {

// Notes the open descriptors; called first thing, before the program opens
// any of its own. Standard input, output and error that are closed are then
// opened on /dev/null, so that no descriptor of the program's own takes
// their numbers (they are not counted as inherited).
void NoteInheritedDescriptors();

// Whether the descriptor was open when the program started. Until the
// descriptors are noted (tests) every open descriptor counts.
bool DescriptorInherited(int fd);

struct InheritedFdsState {
  bool noted = false;
  std::vector<int> open;  // in ascending order
};
void ResetInheritedFds();

}  // namespace host::os
