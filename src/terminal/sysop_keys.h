#pragma once
// The sysop's Alt keys: chat, hang-up, kick, status/help bar.
#include <cstdint>

namespace terminal {

void HandleSysopKey(std::uint8_t scanCode);
void SysopChat();

}  // namespace terminal
