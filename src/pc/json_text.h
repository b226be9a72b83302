#pragma once
// Texts for scripts that read JSON: a string quoted and escaped as JSON
// wants it, so that any text from outside stays one string.
#include <string>
#include <string_view>

namespace pc {

// The UTF-8 text as a JSON string, quotes included: the quote and the
// backslash escaped, every control byte as \u00XX.
std::string JsonString(std::string_view utf8);

}  // namespace pc
