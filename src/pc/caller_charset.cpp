#include "pc/caller_charset.h"

#include "pc/cp437.h"

namespace pc {

namespace {

// Bytes from here up are glyphs to a UTF-8 caller; the ones below are ASCII
// and the controls.
constexpr std::uint8_t kFirstGlyph = 0x7F;

// A character typed that lands in the control range (a smiley, an arrow) or
// on DEL (the house the code page draws there) is not taken as a control
// key or a rubout: only the glyphs above ASCII are.
int GlyphByte(char32_t codePoint) {
  const int byte = UnicodeToCp437(codePoint);
  return byte > kFirstGlyph ? byte : -1;
}

}  // namespace

std::string Utf8ForCaller(std::uint8_t ch) {
  return ch < kFirstGlyph ? std::string(1, static_cast<char>(ch)) : Cp437ToUtf8(ch);
}

int Cp437FromCaller(Utf8Decoder& decoder, std::uint8_t byte) {
  if (decoder.remaining > 0) {
    const Utf8Step step = Utf8Continue(decoder, byte);
    if (step == Utf8Step::Done) return GlyphByte(decoder.codePoint);
    if (step == Utf8Step::More) return -1;
    decoder = {};  // no continuation byte: the character is dropped, the byte starts afresh
  }
  if (byte < 0x80) return byte;
  Utf8Start(decoder, byte);
  return -1;
}

}  // namespace pc
