#pragma once
// The door log: one dated line per event, in the door's log file (its
// configuration file's name with ".LOG") or the file DOOR_LOG names; an
// empty DOOR_LOG turns it off. A log that cannot be written never stops the
// door.
#include <string_view>

namespace host::os {

// Appends one line: the date, the time, the node, then the text, which is
// code page 437 and written as UTF-8.
void DoorLog(std::string_view text);

// Why the program is about to end, for the line that Exit writes; without it
// the exit code's meaning in the table of exit codes tells. The remedy, where there is one, is what
// the sysop can do about it (the set-up check shows it; the log does not).
void SetEndReason(std::string_view reason, std::string_view remedy = {});

}  // namespace host::os
