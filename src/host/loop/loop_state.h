#pragma once
// The event loop's state: the descriptors its poll() watches, kept between
// waits; the door's next moment due; the deadline of the wait the idle calls
// serve; and the DOS interrupt handler a test put in place.
#include <poll.h>

#include <cstdint>
#include <vector>

#include "host/loop/dos.h"

namespace host::loop {

struct LoopState {
  std::vector<pollfd> watched;
  std::int64_t doorDueMs = -1;  // milliseconds from the door's last clock reading, -1 when not given
  bool deadlineSet = false;
  std::int64_t idleDeadline = 0;
  DosInterrupts* dosHandler = nullptr;
};

LoopState& Loop();
void ResetLoop();

}  // namespace host::loop
