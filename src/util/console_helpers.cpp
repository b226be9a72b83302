#include "util/console_helpers.h"

#include <algorithm>
#include <cstddef>

#include "host/clock.h"
#include "host/screen.h"
#include "screen/console.h"
#include "util/text.h"

namespace util {

namespace {

struct Tone {
  unsigned frequencyHz;
  unsigned milliseconds;
};

constexpr Tone kAlarmTune[] = {{1100, 100}, {900, 100}, {800, 50}, {900, 100}, {1100, 100}};

// Characters a pipe code of ConsolePrint takes after its bar.
constexpr std::size_t kPipeCodeDigits = 2;

bool FollowsBar(std::string_view text, std::size_t i) {
  for (std::size_t back = 1; back <= kPipeCodeDigits && back <= i; ++back)
    if (text[i - back] == '|') return true;
  return false;
}

void SetForegroundFromCode(std::string_view text, std::size_t bar) {
  const std::int32_t value = StrToNum(text.substr(bar + 1, kPipeCodeDigits));
  screen::ConsoleSetForeground(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

void HideCursor() { host::SetCursorShape(0xFF, 0xFF); }
void ShowCursor() { host::SetCursorShape(6, 7); }

void AlarmTune() {
  for (const Tone& tone : kAlarmTune) {
    host::SpeakerOn(tone.frequencyHz);
    host::Delay(tone.milliseconds);
  }
  host::SpeakerOff();
}

// Every bar starts a code of the two characters after it, number or not;
// the bar and those two characters are never shown.
void ConsolePrint(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|') SetForegroundFromCode(text, i);
    if (text[i] != '|' && !FollowsBar(text, i)) ConsoleWrite(text.substr(i, 1));
  }
}

void PutTextAt(std::uint8_t column, std::uint8_t row, std::string_view text) {
  if (column < 1 || column > host::kScreenColumns || row < 1 || row > host::kScreenRows) return;
  const std::size_t count = std::min<std::size_t>(text.size(), host::kScreenColumns + 1 - column);
  host::Cell* cell = &host::Screen().cells[row - 1][column - 1];
  for (std::size_t k = 0; k < count; ++k) cell[k] = {static_cast<std::uint8_t>(text[k]), screen::TextAttribute};
}

Elapsed ElapsedTime(std::int32_t nowHour, std::int32_t nowMinute, std::int32_t nowSecond,
                    std::int32_t startHour, std::int32_t startMinute, std::int32_t startSecond) {
  // A now hour before the start hour lies on the next day.
  const std::int64_t hour = nowHour < startHour ? std::int64_t{nowHour} + 24 : nowHour;
  // Worked out wide and cut to 32 bits: the same value as wrapping 32-bit
  // arithmetic, without its overflow.
  std::int32_t d = static_cast<std::int32_t>((hour * 3600 + std::int64_t{nowMinute} * 60 + nowSecond) -
                                             (std::int64_t{startHour} * 3600 + std::int64_t{startMinute} * 60 + startSecond));
  Elapsed e;
  e.hours = static_cast<std::uint16_t>(d >= 3600 ? d / 3600 : 0);
  d %= 3600;
  e.minutes = static_cast<std::uint16_t>(d >= 60 ? d / 60 : 0);
  d %= 60;
  e.seconds = static_cast<std::uint16_t>(d);
  return e;
}

}  // namespace util
