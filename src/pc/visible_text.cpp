/*
 * Replaces control bytes with "?", either in the text's own encoding or while converting to UTF-8.
 */
#include "pc/visible_text.h"

#include <cstdint>

#include "pc/cp437.h"

namespace pc {

namespace {

bool IsControl(std::uint8_t byte) { return byte < 32 || byte == 127; }

}  // namespace

std::string VisibleText(std::string_view text) {
  // Bytes from 80h up stay, so UTF-8 input remains intact.
  std::string shown(text);
  for (char& ch : shown)
    if (IsControl(static_cast<std::uint8_t>(ch))) ch = '?';
  return shown;
}

std::string VisibleUtf8(std::string_view cp437) {
  std::string shown;
  shown.reserve(cp437.size());
  for (const char ch : cp437) {
    const auto byte = static_cast<std::uint8_t>(ch);
    // Must precede the ASCII test, which would pass 1Bh through.
    if (IsControl(byte))
      shown += '?';
    else if (byte < 0x80)
      shown += ch;
    else
      shown += Cp437ToUtf8(byte);
  }
  return shown;
}

}  // namespace pc
