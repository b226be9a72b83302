#pragma once
// Local reports, the messages written to the local console outside the door
// output (before the door is up, configuration errors, the carrier-lost
// line), and the text open that ends in one when the file stays locked.
#include <string_view>

#include "host/os/files.h"

namespace screen {

// Coloured local report: every bar starts a code of the two characters after
// it, read as a foreground colour; the bar and those two are never shown.
void ConsolePrint(std::string_view text);
// Plain local report, as written to the standard output of the PC: onto the
// screen at the cursor in TextAttribute, and to standard output when headless.
void ConsoleWrite(std::string_view text);
void ConsoleWriteLn(std::string_view text);

// A line that is already on the local screen (written as door output) given
// to the report's other readers as well: standard output when headless.
void EchoReportLine(std::string_view text);

// Opens the text file for reading, retrying (1 ms apart) while the open
// fails; after 5000 failures "Error accessing file!" and exit code 3.
void OpenTextWithRetry(std::string_view dosName, host::TextFile& file);

}  // namespace screen
