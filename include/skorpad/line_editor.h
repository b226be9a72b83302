#pragma once
// The line editor, drawn on both screens: a field of maxLength cells at the
// cursor, edited with the cursor keys, Home, End, Delete, Backspace and
// Ctrl-Y until Enter accepts it or ESC cancels; the cursor ends at the start
// of the next line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// The edited text, or initialText unchanged after ESC. useEditColour draws
// the field on DoorSettings.editFieldBackground.
std::string DoorInputLine(std::string_view initialText, std::uint8_t maxLength, bool useEditColour);
// The same, with none after ESC: for a door that tells a cancel from an
// answer.
std::optional<std::string> DoorInputLineUnlessEsc(std::string_view initialText, std::uint8_t maxLength,
                                                  bool useEditColour);

}  // namespace terminal
