#pragma once
// Local reports, the messages written to the local console outside the door
// output (before the door is up, configuration errors, the carrier-lost
// line).
#include <string_view>

#include "host/sysop/sysop_terminal.h"

namespace screen {

// Each report goes into the door log as well, unless it is only shown.
using host::sysop::ReportLogging;

// Coloured local report: every bar starts a code of the two characters after
// it, read as a foreground colour; the bar and those two are never shown.
void ConsolePrint(std::string_view text, ReportLogging logging = ReportLogging::logged);
// Plain local report, as written to the standard output of the PC: onto the
// screen at the cursor in TextAttribute, and to standard output when headless.
void ConsoleWrite(std::string_view text, ReportLogging logging = ReportLogging::logged);
void ConsoleWriteLn(std::string_view text, ReportLogging logging = ReportLogging::logged);

// A line that is already on the local screen (written as door output) given
// to the report's other readers as well: standard output when headless.
void EchoReportLine(std::string_view text);

}  // namespace screen
