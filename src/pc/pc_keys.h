#pragma once
// The PC's key codes: the control characters ordinary keys read as (ESC is
// also the byte that starts an ANSI sequence), and the scan codes that follow
// the 0 of an extended key.
#include <cstdint>

namespace pc {

inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kCtrlL = 12;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kCtrlY = 25;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kDel = 127;

namespace scan {
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF6 = 64;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;

// The PC's Alt scan codes, by letter a to z.
inline constexpr std::uint8_t kAltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The Alt scan code of a lower-case letter.
constexpr std::uint8_t Alt(char letter) { return kAltLetters[letter - 'a']; }

inline constexpr std::uint8_t kAltC = Alt('c');
inline constexpr std::uint8_t kAltH = Alt('h');
inline constexpr std::uint8_t kAltK = Alt('k');
inline constexpr std::uint8_t kAltO = Alt('o');
inline constexpr std::uint8_t kAltZ = Alt('z');
}  // namespace scan

}  // namespace pc
