#pragma once
// The local ANSI interpreter: renders the door output stream on the local
// console and owns its state between calls.
#include <array>
#include <cstdint>
#include <string_view>

namespace screen {

enum class AnsiState { Text, Escape, Parameters };

// The interpreter's state between calls: a sequence begun and its
// parameters, and the cursor position that ESC [ s saved (relative to the
// window; 0 before any).
struct AnsiInterpreter {
  AnsiState ansiState = AnsiState::Text;
  // Slots numbered from 1: slot n is ansiParams[n - 1].
  std::array<std::uint8_t, 200> ansiParams{};
  std::uint8_t paramCount = 1;
  std::uint8_t savedColumn = 0;
  std::uint8_t savedRow = 0;
};

void AnsiInit();
void AnsiPutChar(std::uint8_t ch);
void AnsiWrite(std::string_view text);

// The state as it stands, and putting back one taken earlier.
const AnsiInterpreter& AnsiCurrentState();
void AnsiRestoreState(const AnsiInterpreter& state);

}  // namespace screen
