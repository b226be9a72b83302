#pragma once
// Local console services outside the door output: cursor shape, the alarm
// tune and direct cell writes.
#include <cstdint>
#include <string_view>

namespace screen {

void HideCursor();
void ShowCursor();
// Five tones, 450 ms in all.
void AlarmTune();
// Writes straight into the cells at an absolute position in TextAttribute;
// window and cursor are left alone.
void PutTextAt(std::uint8_t column, std::uint8_t row, std::string_view text);

}  // namespace screen
