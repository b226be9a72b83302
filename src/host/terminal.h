#pragma once
// The sysop's real terminal: the renderer of the emulated screen, local
// reports on standard output when headless, and terminal restore at exit.
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// True when standard input and standard output are both terminals: the
// emulated screen is drawn there and the keyboard is read from there. False
// until ConsoleStartup has decided.
bool Interactive();

// Sets the console up: interactive or headless, decided once. Idempotent.
void ConsoleStartup();

// Brings the real terminal up to date with the emulated screen (interactive
// only). Called when the program waits for a key or sleeps, and at exit.
void RenderScreen();

// Restores the terminal (cursor, modes, colours) and prints the final
// emulated screen to the normal terminal. Safe to call more than once.
void ConsoleShutdown();

// A local report byte (code page 437): when headless, also written to standard
// output as UTF-8 (CR and BEL dropped, LF as a line end).
void EchoReport(std::uint8_t ch);
// Tests: every report byte is also appended to sink as that UTF-8 text, in
// any console mode; nullptr stops it.
void CaptureReportsForTests(std::string* sink);

// Code page 437 glyph of a byte as Unicode and as UTF-8, control range
// included (NUL shows as a blank).
char32_t Cp437Glyph(std::uint8_t ch);
std::string Cp437ToUtf8(std::uint8_t ch);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t codePoint);

}  // namespace host
