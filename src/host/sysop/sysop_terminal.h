#pragma once
// The sysop's real terminal: the renderer of the emulated screen, local
// reports on standard output when headless, and terminal restore at exit.
#include <cstdint>
#include <cstdio>
#include <string>

namespace host::sysop {

// Sets the console up: interactive or headless, decided once, and registers
// its end with the exit path, so that every end after it restores the
// terminal. Idempotent.
void StartSysopTerminal();

// Headless for a command run from a shell or a script, whose standard
// output carries its data: the reports go to standard error.
void StartScriptTerminal();

// The same for a program that is no door (a watcher of one): interactive
// whenever standard input and output are terminals; whether it is.
bool StartWatcherTerminal();

// Interactive, and the sysop's terminal has gone away (hung up, closed, or
// failing): the run cannot go on without its sysop.
bool SysopTerminalLost();

// Brings the real terminal up to date with the emulated screen (interactive
// only), and the console's watchers with it. Called when the program waits for a key or sleeps, and at exit.
void RenderScreen();

// Restores the terminal (cursor, modes, colours) and prints the final
// emulated screen to the normal terminal, then lastLine (standard output
// alone when headless or already shut down). A terminal that takes nothing
// is given up after a short while. Safe to call more than once.
void EndSysopTerminal(const std::string& lastLine = std::string());

// Whether local text is a report, which the door log keeps, or only shown
// (the local login's screen).
enum class ReportLogging : std::uint8_t { logged, shownOnly };

// Shows the text as the terminal window's title while the console runs;
// the terminal's own title is put back at every end, a signal's included.
void SetTerminalTitle(const std::string& title);

// A local report byte (code page 437): when headless, also written to the
// report stream as UTF-8 (CR and BEL dropped, LF as a line end).
void EchoReport(std::uint8_t ch, ReportLogging logging = ReportLogging::logged);
// Where a headless console's reports go: standard output, or, with the caller
// on standard input and output, standard error unless that is the caller's
// line as well (nullptr then).
std::FILE* ReportStream();
// Tests: every report byte is also appended to sink as that UTF-8 text, in
// any console mode; nullptr stops it.
void CaptureReportsForTests(std::string* sink);

// Back to the start state (tests): the terminal's modes and the signal
// actions put back as found, the console undecided.
void ResetSysopTerminal();

}  // namespace host::sysop
