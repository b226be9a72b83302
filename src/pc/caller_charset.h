#pragma once
// The caller's character set: code page 437 as the door speaks it, or UTF-8
// when the line's settings say the caller's terminal speaks that. For a UTF-8
// caller every byte the door sends is turned into the glyph's UTF-8 (the
// control bytes, and with them every escape sequence, stay as they are), and
// what the caller types is mapped back to code page 437.
#include <cstdint>
#include <string>

#include "pc/utf8.h"

namespace pc {

// The bytes that carry one code page 437 byte to a UTF-8 caller.
std::string Utf8ForCaller(std::uint8_t ch);

// One byte typed by a UTF-8 caller: the code page 437 byte of the character
// it completes, or -1 while a character is incomplete, and for a character
// the code page lacks (dropped) or a byte that is no UTF-8.
int Cp437FromCaller(Utf8Decoder& decoder, std::uint8_t byte);

}  // namespace pc
