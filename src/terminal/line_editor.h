#pragma once
// The line editor, drawn on both screens.
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

std::string DoorInputLine(std::string_view initialText, std::uint8_t maxLength, bool useEditColour);

}  // namespace terminal
