#pragma once
// The line editor and the yes/no selector, drawn on both screens.
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

std::string DoorInputLine(std::string_view initialText, std::uint8_t maxLength, bool useEditColour);
bool DoorYesNo(bool initialYes);

}  // namespace terminal
