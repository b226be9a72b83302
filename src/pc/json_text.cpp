/*
 * Copies the text byte by byte between quotes, so multi-byte UTF-8 passes through unchanged and
 * its validity is not checked.
 */
#include "pc/json_text.h"

#include <cstdint>

namespace pc {

std::string JsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  for (const char ch : utf8) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (ch == '"' || ch == '\\') {
      json += '\\';
      json += ch;
    } else if (byte < 0x20 || byte == 0x7F) {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 0x0F];
    } else {
      json += ch;
    }
  }
  return json + "\"";
}

}  // namespace pc
