/*
 * Turns short texts into numbers, trimmed words and padded or centred lines, and keeps no state
 * between calls. The public functions that read a whole text, PipeCodeStartsAt aside, first cut it
 * to kMaxText through Bounded. StrToNum picks one of two digit parsers, while the layout functions
 * measure visible width through StripPipeCodes and PipeCodeWidth.
 */
#include "util/text.h"

#include <algorithm>

#include "skorpad/bounded_string.h"

namespace util {

namespace {

// Every argument is a text of at most 255 characters.
std::string_view Bounded(std::string_view text) { return text.substr(0, kMaxText); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits after "$" as 32 bits, or nothing when they are not one to eight
// significant hexadecimal digits.
bool ParseHex(std::string_view digits, std::uint32_t& value) {
  if (digits.empty()) return false;
  std::uint64_t sum = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    sum = sum * 16 + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is;
    // leading zeros cost nothing, and "$0000000001" is still 1.
    if (sum > 0xFFFFFFFFull) return false;
  }
  value = static_cast<std::uint32_t>(sum);
  return true;
}

// Decimal digits as a magnitude of at most 2^31, the largest a signed 32-bit
// value can take with its sign.
bool ParseDecimal(std::string_view digits, std::uint64_t& magnitude) {
  if (digits.empty()) return false;
  std::uint64_t sum = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    sum = sum * 10 + static_cast<std::uint64_t>(c - '0');
    if (sum > 0x80000000ull) return false;
  }
  magnitude = sum;
  return true;
}

}  // namespace

std::string NumToStr(std::int32_t value) { return std::to_string(value); }

std::int32_t StrToNum(std::string_view text) {
  text = Bounded(text);
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  const bool negative = text[i] == '-';
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && text[i] == '$') {
    std::uint32_t bits = 0;
    if (!ParseHex(text.substr(i + 1), bits)) return 0;
    // Negates in unsigned arithmetic, which wraps by definition: "-$1" becomes 0xFFFFFFFF, read as
    // -1.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  std::uint64_t magnitude = 0;
  // Digits must run to the end of the text: "2 " and a lone "-" give 0, while leading blanks were
  // skipped above.
  if (!ParseDecimal(text.substr(i), magnitude)) return 0;
  if (negative) return static_cast<std::int32_t>(0 - magnitude);
  // ParseDecimal lets 2147483648 through for the negative side only; without a minus it does not
  // fit and counts as no number.
  if (magnitude > 0x7FFFFFFFull) return 0;
  return static_cast<std::int32_t>(magnitude);
}

std::string RepeatChar(char ch, std::uint8_t count) { return std::string(count, ch); }

std::uint8_t UpperCaseChar(std::uint8_t ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

std::string UpperCaseText(std::string_view text) {
  std::string upper(Bounded(text));
  for (char& c : upper) c = static_cast<char>(UpperCaseChar(static_cast<std::uint8_t>(c)));
  return upper;
}

bool IsAllDigits(std::string_view text) {
  text = Bounded(text);
  // An empty text gives true, so a caller that needs a digit must test for emptiness itself.
  return std::all_of(text.begin(), text.end(), IsDigit);
}

std::string TrimSpaces(std::string_view text) {
  text = Bounded(text);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string FirstWord(std::string_view text) {
  const std::string trimmed = TrimSpaces(text);
  // Without a blank, find returns npos and substr keeps the whole trimmed text.
  return trimmed.substr(0, trimmed.find(' '));
}

bool PipeCodeStartsAt(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && text[i] == '|' && IsDigit(text[i + 2]);
}

std::string StripPipeCodes(std::string_view text) {
  std::string stripped(Bounded(text));
  // The index stays put while codes are erased, so "|01|02x" loses both at index 0. It never steps
  // back: "|0|014" loses "|01" and keeps the "|04" that then forms.
  for (std::size_t i = 0; i < stripped.size(); ++i)
    while (PipeCodeStartsAt(stripped, i)) stripped.erase(i, 3);
  return stripped;
}

std::uint8_t PipeCodeWidth(std::string_view text) {
  text = Bounded(text);
  std::uint8_t width = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (PipeCodeStartsAt(text, i)) width = static_cast<std::uint8_t>(width + 3);
  return width;
}

std::string PadToWidth(std::string_view text, std::uint8_t width) {
  std::string padded(Bounded(text));
  if (StripPipeCodes(padded).size() > width) {
    // Codes take room but no width: "|14Hello" at width 3 keeps 3 + 3 characters, "|14Hel".
    const std::size_t keep = std::size_t{PipeCodeWidth(padded)} + width;
    if (keep < padded.size()) padded.resize(keep);
  }
  // A blank appended at the end never completes a pipe code, so each one
  // widens the visible text by one.
  const std::size_t visible = StripPipeCodes(padded).size();
  if (visible < width) padded.append(std::min<std::size_t>(width - visible, kMaxText - padded.size()), ' ');
  return padded;
}

std::string CenterText(std::string_view text, int windowWidth) {
  text = Bounded(text);
  const int visible = static_cast<int>(StripPipeCodes(text).size());
  const int rightEdge = windowWidth - 1;
  // Both halves round down: width 80 and 10 visible characters give 39 - 5 - 1 = 33 blanks.
  const int blanks = rightEdge / 2 - visible / 2 - 1;
  if (blanks < 1) return std::string(text);
  return Cut(std::string(static_cast<std::size_t>(blanks), ' ') + std::string(text));
}

}  // namespace util
