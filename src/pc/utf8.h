#pragma once
// UTF-8 both ways: a decoder fed one byte at a time, so that a character
// split over several reads comes out whole, and the encoder.
#include <cstdint>
#include <string>

namespace pc {

struct Utf8Decoder {
  char32_t codePoint = 0;
  int remaining = 0;   // continuation bytes still to come
  char32_t least = 0;  // the smallest code point of the character's length
};

// What a whole sequence that encodes no character gives: an overlong form,
// a surrogate, a code point beyond 10FFFFh.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

enum class Utf8Step : std::uint8_t { More, Done, Invalid };

// Starts a character at its lead byte of two to four bytes; false for a byte
// that starts none (ASCII, a continuation byte, an overlong or out-of-range
// lead).
bool Utf8Start(Utf8Decoder& decoder, std::uint8_t lead);

// Takes the next byte of the character: More until its last byte, then Done
// with the code point in the decoder (kReplacementCharacter for a sequence
// that encodes none); Invalid for a byte that is no continuation byte.
Utf8Step Utf8Continue(Utf8Decoder& decoder, std::uint8_t byte);

// Appends the UTF-8 form of a code point below 10000h.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace pc
