// Number conversion and the pipe-code text functions on arbitrary texts,
// checked against the properties every caller relies on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "pc/screen.h"
#include "skorpad/bounded_string.h"
#include "util/text.h"

namespace {

using fuzz::Require;

bool FitsText(const std::string& s) { return s.size() <= util::kMaxText; }

bool IsPrefixOf(std::string_view prefix, std::string_view text) { return text.substr(0, prefix.size()) == prefix; }

bool AllBlanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string Hex(std::uint32_t bits) {
  // 32 bits give at most eight hex digits; the ninth place holds the closing zero byte.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%x", bits);
  return digits;
}

void CheckNumberRoundTrip(std::int32_t v) {
  const std::string text = util::NumToStr(v);
  Require(util::StrToNum(text) == v, "StrToNum(NumToStr(v)) == v");
  Require(util::StrToNum("   " + text) == v, "leading blanks are skipped");
  Require(util::StrToNum(text + " ") == 0, "a trailing blank makes the text invalid");
  // The hex text carries the bit pattern without a sign: -1 becomes "$ffffffff" and must read back
  // as -1.
  Require(util::StrToNum("$" + Hex(static_cast<std::uint32_t>(v))) == v, "$hex of the 32 bits gives v");
  if (v >= 0) Require(util::StrToNum("+" + text) == v, "a plus sign is accepted");
}

// Up to nine digits always fit the signed 32-bit range.
void CheckDecimal(std::string_view t, std::int32_t parsed) {
  if (t.empty() || t.size() > 9 || !util::IsAllDigits(t)) return;
  std::int32_t value = 0;
  for (char c : t) value = value * 10 + (c - '0');
  Require(parsed == value, "StrToNum of plain digits is their decimal value");
}

// Only the first 255 characters count.
void CheckNumberText(std::string_view t, std::string_view bounded) {
  const std::int32_t n = util::StrToNum(t);
  CheckDecimal(t, n);
  // 0 may also mean a rejected text, so only a non-zero result proves that the text was read as a
  // number.
  if (n != 0) Require(!bounded.empty() && bounded.back() != ' ', "a valid number has no trailing blank");
}

void CheckPlainFunctions(std::string_view t, std::string_view bounded) {
  const std::string upper = util::UpperCaseText(t);
  Require(upper.size() == bounded.size(), "UpperCaseText keeps the length");
  Require(std::none_of(upper.begin(), upper.end(), [](char c) { return c >= 'a' && c <= 'z'; }),
          "UpperCaseText leaves no small letter");
  const std::string trimmed = util::TrimSpaces(t);
  Require(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '), "TrimSpaces leaves no outer blank");
  // An all-blank text trims to nothing, and find places an empty text at 0, so that case passes.
  Require(bounded.find(trimmed) != std::string_view::npos, "TrimSpaces gives a part of the text");
  const std::string word = util::FirstWord(t);
  Require(word.find(' ') == std::string::npos && IsPrefixOf(word, trimmed), "FirstWord starts the trimmed text");
}

void CheckPipeCodes(std::string_view t, std::string_view bounded) {
  const std::string stripped = util::StripPipeCodes(t);
  // A code is three characters, the bar and two more: "a|07b" shrinks from 5 to 2. Comparing the
  // sizes first keeps the unsigned subtraction from wrapping.
  Require(stripped.size() <= bounded.size() && (bounded.size() - stripped.size()) % 3 == 0,
          "StripPipeCodes removes whole codes");
  Require((util::PipeCodeWidth(t) == 0) == (stripped == bounded),
          "PipeCodeWidth is 0 exactly when no code is stripped");
}

void CheckPadToWidth(std::string_view t, std::string_view bounded, std::uint8_t width) {
  const std::string padded = util::PadToWidth(t, width);
  Require(FitsText(padded), "PadToWidth stays within 255");
  // When padded is blanks alone, find_last_not_of gives npos and adding 1 wraps it to 0, so an
  // empty start is compared.
  const std::size_t kept = padded.find_last_not_of(' ') + 1;
  Require(IsPrefixOf(std::string_view(padded).substr(0, kept), bounded), "PadToWidth keeps a start of the text");
  // A text wider than asked may lose its end, so only the checks above hold for it.
  if (util::StripPipeCodes(t).size() > width) return;
  // The prefix test must come first: it proves that padded is at least as long as bounded, without
  // which substr would throw.
  Require(IsPrefixOf(bounded, padded) && AllBlanks(std::string_view(padded).substr(bounded.size())),
          "a narrower text is only padded with blanks");
  // Codes take room but no width, so the 255 limit can end the padding early: "|07" at width 255
  // would need 258 characters.
  Require(util::StripPipeCodes(padded).size() == width || padded.size() == util::kMaxText,
          "the padded text is as wide as asked");
}

std::size_t LeadingBlanks(std::string_view text) { return std::min(text.find_first_not_of(' '), text.size()); }

// Whether the centred text is blanks put in front of the text, cut to 255;
// blanks tells how many.
bool IsIndented(const std::string& centred, std::string_view bounded, std::size_t& blanks) {
  // Fewer blanks than the text itself has would wrap the unsigned subtraction below.
  if (LeadingBlanks(centred) < LeadingBlanks(bounded)) return false;
  blanks = LeadingBlanks(centred) - LeadingBlanks(bounded);
  return centred == util::Cut(std::string(blanks, ' ') + std::string(bounded));
}

void CheckCenterText(std::string_view t, std::string_view bounded, std::uint8_t windowByte) {
  const bool fullWidth = (windowByte & 0x80) != 0;
  // The top bit asks for the full width; otherwise the remainder plus 1 gives a width from 1 to
  // kScreenColumns, never 0.
  const int width = fullWidth ? pc::kScreenColumns : 1 + windowByte % pc::kScreenColumns;
  const std::string centred = util::CenterText(t, width);
  Require(FitsText(centred), "CenterText stays within 255");
  std::size_t blanks = 0;
  Require(IsIndented(centred, bounded, blanks), "CenterText only puts blanks in front");
  const std::size_t visible = util::StripPipeCodes(t).size();
  // 10 visible characters get 38 - 5 = 33 blanks, and 75 get 38 - 37 = 1. From 78 on the unsigned
  // difference would wrap, so wide texts have their own check.
  if (fullWidth && visible <= 75) Require(blanks == 38 - visible / 2, "a full-width line centres the text");
  if (fullWidth && visible >= 76) Require(blanks == 0, "a text wider than 75 stays as it is");
}

}  // namespace

// The input is four bytes of number, one of pad width, one of window choice, then the text, which
// may be empty or hold zero bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  std::int32_t number = 0;
  std::memcpy(&number, data, sizeof number);
  const std::uint8_t width = data[4];
  const std::uint8_t windowByte = data[5];
  const std::string_view t(reinterpret_cast<const char*>(data + 6), size - 6);
  // The functions get all of t, while bounded is what they may use of it: a 300-byte input must
  // act like its first 255.
  const std::string_view bounded = t.substr(0, util::kMaxText);

  CheckNumberRoundTrip(number);
  CheckNumberText(t, bounded);
  CheckPlainFunctions(t, bounded);
  CheckPipeCodes(t, bounded);
  CheckPadToWidth(t, bounded, width);
  CheckCenterText(t, bounded, windowByte);
  return 0;
}
