#pragma once
// Code page 437, the PC's character set, against Unicode: the glyph of every
// byte and the byte of a Unicode character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Code page 437 glyph of a byte as Unicode and as UTF-8, control range
// included (NUL shows as a blank).
char32_t Cp437Glyph(std::uint8_t ch);
std::string Cp437ToUtf8(std::uint8_t ch);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t codePoint);

// UTF-8 text converted to code page 437. A control character (C0, DEL, C1),
// a character without a code page 437 form or with the form of a control
// byte (the smileys, arrows and the house of the control range), or bytes
// that are no UTF-8 stop the conversion: fault then says which, and bytes
// holds what came before.
struct Cp437Conversion {
  std::string bytes;
  std::string fault;  // empty when the whole text was converted
};
Cp437Conversion Utf8ToCp437Text(std::string_view utf8);

}  // namespace pc
