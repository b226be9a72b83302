#pragma once
// Key input from the local keyboard and the caller. The key wait is the
// door's heartbeat: while it waits it serves the time limits, the carrier,
// the sysop's Alt keys and the console's watchers, and any of them may end
// the program from inside it.
#include <cstdint>

namespace terminal {

struct KeyFlagsRecord {
  bool keyUp = false, keyDown = false, keyLeft = false, keyRight = false;
  bool keyHome = false, keyEnd = false, keyDelete = false;
  // The key came from the byte DEL (127): Delete, or Backspace (the key 8)
  // where the caller's DEL means Backspace.
  bool delByte = false;
  // keyDelete came from a DEL whose meaning is not settled (the caller's,
  // before its terminal has shown what it sends): past the end of a field,
  // where Delete has nothing to remove, it rubs out backwards.
  bool delRubsOutPastEnd = false;
  // The key is the scan code of an extended local key that is neither a
  // sysop key nor one of the seven above (F1 reads as 59).
  bool localScanCode = false;
};
extern KeyFlagsRecord KeyFlags;

// The next key, from either side; the cursor keys, Home, End and Delete
// read as 0 with their flag in KeyFlags set.
std::uint8_t DoorGetKey();
// Whether a key waits, without waiting.
bool DoorKeyPressed();
}  // namespace terminal
