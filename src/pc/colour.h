#pragma once
// The PC's eight colours against the ANSI colour numbers that terminals,
// ncurses and SGR sequences use. The PC counts blue as 1 and red as 4, ANSI
// the other way round (cyan and brown swap the same way); the mapping is its
// own inverse, so the one table serves both directions.
#include <cstdint>

namespace pc {

inline constexpr std::uint8_t kAnsiOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour number of a PC colour (its low three bits), and back.
constexpr std::uint8_t AnsiColour(std::uint8_t pcColour) { return kAnsiOfPcColour[pcColour & 7]; }
constexpr std::uint8_t PcColour(std::uint8_t ansiColour) { return kAnsiOfPcColour[ansiColour & 7]; }

}  // namespace pc
