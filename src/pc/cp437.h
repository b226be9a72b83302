#pragma once
// Code page 437, the PC's character set, against Unicode: the glyph of every
// byte and the byte of a Unicode character.
#include <cstdint>
#include <string>

namespace pc {

// Code page 437 glyph of a byte as Unicode and as UTF-8, control range
// included (NUL shows as a blank).
char32_t Cp437Glyph(std::uint8_t ch);
std::string Cp437ToUtf8(std::uint8_t ch);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t codePoint);

}  // namespace pc
