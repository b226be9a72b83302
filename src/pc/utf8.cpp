/*
 * Decodes UTF-8 one byte per call and encodes code points. Utf8Start must accept a lead byte
 * before Utf8Continue runs, since it sets the count and the lower bound checked at the last byte.
 */
#include "pc/utf8.h"

namespace pc {

bool Utf8Start(Utf8Decoder& decoder, std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    decoder = {static_cast<char32_t>(lead & 0x1F), 1, 0x80};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    decoder = {static_cast<char32_t>(lead & 0x0F), 2, 0x800};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    decoder = {static_cast<char32_t>(lead & 0x07), 3, 0x10000};
  } else {
    return false;
  }
  return true;
}

namespace {

bool EncodesACharacter(const Utf8Decoder& decoder) {
  const char32_t c = decoder.codePoint;
  // E0h 80h 80h decodes to 0, below the 800h a three-byte form needs, and is rejected.
  return c >= decoder.least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

Utf8Step Utf8Continue(Utf8Decoder& decoder, std::uint8_t byte) {
  // The decoder stays untouched and the byte unused, so the calling code must handle that byte
  // itself.
  if ((byte & 0xC0) != 0x80) return Utf8Step::Invalid;
  // E2h 82h ACh grows from 2 to 82h to 20ACh.
  decoder.codePoint = (decoder.codePoint << 6) | (byte & 0x3F);
  if (--decoder.remaining > 0) return Utf8Step::More;
  if (!EncodesACharacter(decoder)) decoder.codePoint = kReplacementCharacter;
  return Utf8Step::Done;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace pc
