#pragma once
// Door output: every text shown while the door runs goes to the local screen
// through the ANSI interpreter and, unless local, to the caller byte for byte.
#include <cstdint>
#include <string_view>

namespace terminal {

void DoorWrite(std::string_view text);
void DoorWriteLn(std::string_view text);
void DoorNewLine();
void DoorPrint(std::string_view text);
void DoorPrintLn(std::string_view text);
void ModemWrite(std::string_view text);
void SetForeground(std::uint8_t colour);
void SetBackground(std::uint8_t colour);
void SetColors(std::uint8_t foreground, std::uint8_t background);
std::uint8_t CurrentForeground();
std::uint8_t CurrentBackground();
void SaveCursor();
void RestoreCursor();
void CursorLeft(std::uint8_t count);
void CursorRight(std::uint8_t count);
void DoorGotoXY(std::uint8_t column, std::uint8_t row);
void DoorClearScreen();
void DoorBell();

// Sends the caller the local output window as it stands: its cells with
// their colours, the cursor position that ESC [ s saved, the cursor and the
// current colour, so that the caller's screen is the local one again.
void ModemRedrawScreen();

// Ctrl-L just read at the command prompt or in a field: from the caller, its
// screen is drawn anew from the local one (a screen that got out of step);
// from the sysop, nothing.
void RedrawForCallersCtrlL();

}  // namespace terminal
