/*
 * Small helpers that act directly on the host's cursor, speaker and screen cells; text placed here
 * bypasses the console's output functions and so moves no cursor and never scrolls.
 */
#include "screen/console_helpers.h"

#include <algorithm>
#include <cstddef>

#include "host/console/speaker.h"
#include "host/loop/idle_wait.h"
#include "host/os/clock.h"
#include "pc/screen.h"
#include "screen/console.h"

namespace screen {

namespace {

struct Tone {
  unsigned frequencyHz;
  unsigned milliseconds;
};

constexpr Tone kAlarmTune[] = {{1100, 100}, {900, 100}, {800, 50}, {900, 100}, {1100, 100}};

}  // namespace

void HideCursor() { host::SetCursorShape(0xFF, 0xFF); }
void ShowCursor() { host::SetCursorShape(6, 7); }

void AlarmTune() {
  // Each tone blocks for its duration, and the speaker is switched off once, after the last one.
  for (const Tone& tone : kAlarmTune) {
    host::SpeakerOn(tone.frequencyHz);
    host::Delay(tone.milliseconds);
  }
  host::SpeakerOff();
}

void PutTextAt(std::uint8_t column, std::uint8_t row, std::string_view text) {
  if (column < 1 || column > host::kScreenColumns || row < 1 || row > host::kScreenRows) return;
  // Clips at the right edge instead of wrapping: on an 80-column screen, column 78 leaves room for
  // 3 characters.
  const std::size_t count = std::min<std::size_t>(text.size(), host::kScreenColumns + 1 - column);
  host::Cell* cell = &host::Screen().cells[row - 1][column - 1];
  for (std::size_t k = 0; k < count; ++k) cell[k] = {static_cast<std::uint8_t>(text[k]), TextAttribute};
}

}  // namespace screen
