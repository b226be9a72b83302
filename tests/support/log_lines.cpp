/*
 * Checks the fixed-width stamp of a log line against a pattern and returns the text after it.
 */
#include "support/log_lines.h"

#include <cctype>
#include <cstddef>

namespace testing_support {

namespace {

bool Digit(char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; }

}  // namespace

std::optional<std::string_view> LogLineText(std::string_view line) {
  constexpr std::string_view kStamp = "####-##-## ##:##:## node ";
  if (line.size() < kStamp.size()) return std::nullopt;
  // A '#' stands for one digit; other characters must match exactly.
  for (std::size_t i = 0; i < kStamp.size(); ++i)
    if (kStamp[i] == '#' ? !Digit(line[i]) : line[i] != kStamp[i]) return std::nullopt;
  std::size_t at = kStamp.size();
  while (at < line.size() && Digit(line[at])) ++at;
  // At least one digit must follow "node ", so "node : x" fails.
  if (at == kStamp.size() || !line.substr(at).starts_with(": ")) return std::nullopt;
  return line.substr(at + 2);
}

}  // namespace testing_support
