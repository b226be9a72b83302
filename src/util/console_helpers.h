#pragma once
// Local console services outside the door output: cursor shape, the alarm
// tune, local reports, direct cell writes and elapsed times of day.
#include <cstdint>
#include <string_view>

namespace util {

void HideCursor();
void ShowCursor();
// Five tones, 450 ms in all.
void AlarmTune();
// Coloured local report: pipe codes read as foreground colours.
void ConsolePrint(std::string_view text);
// Plain local report, as written to the standard output of the PC: onto the
// screen at the cursor in TextAttribute, and to standard output when headless.
void ConsoleWrite(std::string_view text);
void ConsoleWriteLn(std::string_view text);
// Writes straight into the cells at an absolute position; window and cursor
// are left alone.
void PutTextAt(std::uint8_t column, std::uint8_t row, std::string_view text);

struct Elapsed {
  std::uint16_t hours = 0, minutes = 0, seconds = 0;
};
Elapsed ElapsedTime(std::int32_t nowHour, std::int32_t nowMinute, std::int32_t nowSecond,
                    std::int32_t startHour, std::int32_t startMinute, std::int32_t startSecond);

}  // namespace util
