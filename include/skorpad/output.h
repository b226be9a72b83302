#pragma once
// Door output: every text shown while the door runs goes to the local screen
// through the ANSI interpreter and, unless local, to the caller byte for byte.
// DoorPrint turns pipe codes (|00 to |15 foregrounds, |16 to |23 and |B0 to
// |B7 backgrounds) into colour changes on both sides; DoorWrite sends the
// bytes as they are. Colours are the PC's 16 (0 black ... 15 white). Coordinates
// count from 1, column first.
#include <cstdint>
#include <string_view>

namespace terminal {

void DoorWrite(std::string_view text);
void DoorWriteLn(std::string_view text);
void DoorNewLine();
void DoorPrint(std::string_view text);
void DoorPrintLn(std::string_view text);
// To the caller alone (nothing locally).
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

}  // namespace terminal
