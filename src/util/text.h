#pragma once
// Pure text functions on texts of at most 255 characters: results that would
// grow past 255 are cut at their end.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/visible_text.h"

namespace util {

std::string NumToStr(std::int32_t value);
// 0 for anything that is not a number.
std::int32_t StrToNum(std::string_view text);
std::string RepeatChar(char ch, std::uint8_t count);
std::string UpperCaseText(std::string_view text);
// A to Z for a to z; every other byte, code page 437 letters included, stays.
std::uint8_t UpperCaseChar(std::uint8_t ch);
bool IsAllDigits(std::string_view text);
std::string TrimSpaces(std::string_view text);
std::string FirstWord(std::string_view text);
// Whether a pipe code ("|", any character, a digit) starts at index i (from 0).
bool PipeCodeStartsAt(std::string_view text, std::size_t i);
std::string StripPipeCodes(std::string_view text);
std::uint8_t PipeCodeWidth(std::string_view text);
std::string PadToWidth(std::string_view text, std::uint8_t width);
// Blanks before the text that put its visible part about the middle of a
// window of the given width.
std::string CenterText(std::string_view text, int windowWidth);
// The text with every control byte shown as "?" (the one filter of outside
// text, which the host rooms use too).
using pc::VisibleText;

}  // namespace util
