#pragma once
// The door log, as door kits keep one: one line per event, each beginning
// with the date, the time and the node, appended to the program's log file
// in the current directory or to the file DOOR_LOG names (an empty DOOR_LOG
// turns it off). Every line is opened, written in one piece and closed, so
// nodes sharing a log never mix their lines. A log that cannot be written is
// passed over: it never stops the door.
#include <cstdint>
#include <string>
#include <string_view>

#include "skorpad/door_log.h"

namespace host::os {

// The log's file name when DOOR_LOG is unset; until it is given there is no
// log (tests).
void SetDoorLogFileName(std::string_view fileName);

// The node that the lines name from now on (1 until set).
void SetDoorLogNode(unsigned node);

// The lines name a command from the shell and its user instead of a node:
// "shell (uid 0)".
void SetDoorLogShellUser(unsigned uid);

// The file the log goes to: DOOR_LOG, or the program's log file when it is
// unset; empty when there is no log.
std::string DoorLogFileName();

// Whether a line could be appended to the file, learnt without writing one:
// a file that is there opened for appending and closed again, one yet to be
// made by its directory's permission. 0 when it could, else the OS error.
int DoorLogWriteError(const std::string& file);

// No line of this run goes to the log (the help screens, the set-up check),
// or from now on again.
void TurnDoorLogOff();
void TurnDoorLogOn();

// The last line of a run: the reason and the exit code. Exit writes it.
void LogEnd(int code);
// That line's text after "end: ", "the sysop hung up, exit code 0".
std::string EndText(int code);

// The end line of a run that a fatal signal or an uncaught exception ends,
// written with async-signal-safe calls only and nothing allocated: to the
// file, for the node and with the local time's offset from UTC as the log
// last knew them. The reason is plain ASCII.
void LogEndSignalSafe(const char* reason, int code);

// A local report byte (code page 437): each line of reports goes to the log
// when it ends.
void LogReportByte(std::uint8_t ch);
// A whole report line.
void LogReportLine(std::string_view text);

// What the log knows between its lines.
struct DoorLogState {
  std::string defaultFileName;  // the log's file when DOOR_LOG is unset
  unsigned node = 1;
  bool shell = false;
  unsigned shellUser = 0;
  std::string endReason;
  std::string endRemedy;
  bool off = false;
  std::string pendingReport;  // a report line not yet ended
  // What LogEndSignalSafe writes with, kept up to date at every line.
  char signalSafeFileName[4096] = {};
  long utcOffsetSeconds = 0;
};
void ResetDoorLog();

}  // namespace host::os
