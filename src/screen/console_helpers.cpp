/*
 * Small services that act on the speaker, the cursor shape and the screen's cells directly,
 * bypassing the window-relative console output.
 */
#include "screen/console_helpers.h"

#include <algorithm>
#include <cstddef>

#include "host/loop/idle_wait.h"
#include "host/os/clock.h"
#include "host/sysop/speaker.h"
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

void HideCursor() { pc::SetCursorShape(0xFF, 0xFF); }
void ShowCursor() { pc::SetCursorShape(6, 7); }

// Returns only after the last tone's delay; the speaker is switched off once, at the end.
void AlarmTune() {
  for (const Tone& tone : kAlarmTune) {
    host::sysop::SpeakerOn(tone.frequencyHz);
    host::loop::Delay(tone.milliseconds);
  }
  host::sysop::SpeakerOff();
}

void PutTextAt(std::uint8_t column, std::uint8_t row, std::string_view text) {
  if (column < 1 || column > pc::kScreenColumns || row < 1 || row > pc::kScreenRows) return;
  // The text is cut at the right edge, not wrapped: with 80 columns, column 78 leaves room for 81
  // - 78 = 3 characters.
  const std::size_t count = std::min<std::size_t>(text.size(), pc::kScreenColumns + 1 - column);
  pc::Cell* cell = &pc::Screen().cells[row - 1][column - 1];
  for (std::size_t k = 0; k < count; ++k) cell[k] = {static_cast<std::uint8_t>(text[k]), TextAttribute};
}

}  // namespace screen
