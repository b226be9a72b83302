#pragma once
// The local ANSI interpreter: renders the door output stream on the local
// console and owns its state between calls.
#include <cstdint>
#include <string_view>

namespace screen {

void AnsiInit();
void AnsiPutChar(std::uint8_t ch);
void AnsiWrite(std::string_view text);

}  // namespace screen
