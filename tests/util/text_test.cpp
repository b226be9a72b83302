#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NumberCase {
  std::string text;
  std::int32_t value;
};

// Leading blanks are accepted, but trailing blanks and tabs are not. Hexadecimal may fill all 32
// bits, so $FFFFFFFF is -1, while $100000000 needs a 33rd bit and gives 0. Decimals outside the
// signed range give 0 as well.
TEST(StrToNum, AcceptsOnlyTheNumberFormAndGivesZeroOtherwise) {
  const NumberCase cases[] = {
      {"42", 42},
      {"   42", 42},
      {"42 ", 0},
      {"+5", 5},
      {"-17", -17},
      {"$1f", 31},
      {"$1F", 31},
      {"-$10", -16},
      {"+$10", 16},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$000000001", 1},
      {"$100000000", 0},
      {"$", 0},
      {"-$", 0},
      {"$1g", 0},
      {"12a", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 0},
      {"12345678901", 0},
      {"0000000000042", 42},
      {"\t42", 0},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(util::StrToNum(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(NumToStr, ShortestDecimalForm) {
  EXPECT_EQ(util::NumToStr(-5), "-5");
  EXPECT_EQ(util::NumToStr(0), "0");
  // The smallest value has no positive counterpart in 32 bits, so it cannot be converted by
  // negating it first.
  EXPECT_EQ(util::NumToStr(INT32_MIN), "-2147483648");
  EXPECT_EQ(util::NumToStr(INT32_MAX), "2147483647");
}

TEST(PlainTextFunctions, EdgeCases) {
  EXPECT_EQ(util::RepeatChar('x', 0), "");
  EXPECT_EQ(util::RepeatChar('x', 255), std::string(255, 'x'));
  // The characters just outside a to z and the bytes above 127 must stay as they are.
  EXPECT_EQ(util::UpperCaseText("abz{`AZ\x84\x81"), "ABZ{`AZ\x84\x81");
  // Empty text passes, so a true result does not prove that there is a digit.
  EXPECT_TRUE(util::IsAllDigits(""));
  EXPECT_TRUE(util::IsAllDigits("007"));
  EXPECT_FALSE(util::IsAllDigits("12 "));
  EXPECT_EQ(util::TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(util::TrimSpaces("   "), "");
  EXPECT_EQ(util::TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(util::FirstWord("  red green "), "red");
  EXPECT_EQ(util::FirstWord("abc"), "abc");
  EXPECT_EQ(util::FirstWord(""), "");
  EXPECT_EQ(util::FirstWord(std::string(255, 'w')), std::string(255, 'w'));
}

TEST(Texts, ArgumentsAndResultsHoldAtMost255Characters) {
  EXPECT_EQ(util::UpperCaseText(std::string(300, 'a')), std::string(255, 'A'));
  EXPECT_EQ(util::PadToWidth(std::string(250, 'a'), 255).size(), 255u);
}

struct PipeCase {
  std::string text;
  std::string stripped;
  int width;
};

// A code is a bar and two more characters, the last of them a digit: |B1 and |x5 count, |AB does
// not. In "||01" both bars start one, so the width is 6, but deleting the first three characters
// leaves just "1".
TEST(PipeCodes, StrippingAndWidthShareTheThreeCharacterWindow) {
  const PipeCase cases[] = {
      {"|03Hello|15!", "Hello!", 6},
      {"|B1x", "x", 3},
      {"a|1", "a|1", 0},
      {"a|", "a|", 0},
      {"|AB", "|AB", 0},
      {"|x5y", "y", 3},
      {"50|5", "50|5", 0},
      {"|99", "", 3},
      {"|03|11x", "x", 6},
      {"|03a|15b", "ab", 6},
      // Overlapping codes: the code formed after a deletion is removed too,
      // while the width counts every position that starts one.
      {"||01", "1", 6},
      {"|||012", "|12", 6},
      // A code that forms before the position being looked at stays.
      {"|a|123", "|a3", 3},
      {"plain", "plain", 0},
  };
  for (const PipeCase& c : cases) {
    EXPECT_EQ(util::StripPipeCodes(c.text), c.stripped) << c.text;
    EXPECT_EQ(util::PipeCodeWidth(c.text), c.width) << c.text;
  }
}

TEST(PipeCodes, WidthIsTakenModulo256) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "||00";  // two code starts per four characters
  // The 120 starts make 360, which comes back as 104.
  EXPECT_EQ(util::PipeCodeWidth(text), (120 * 3) % 256);
}

TEST(PipeCodes, StartTestCountsFromZero) {
  EXPECT_TRUE(util::PipeCodeStartsAt("a|07", 1));
  EXPECT_FALSE(util::PipeCodeStartsAt("a|07", 0));
  EXPECT_FALSE(util::PipeCodeStartsAt("a|0", 1));
}

struct PadCase {
  std::string text;
  int width;
  std::string padded;
};

TEST(PadToWidth, CutsAfterEveryCodeAndPadsWithBlanks) {
  const PadCase cases[] = {
      {"abc", 5, "abc  "},
      {"|03abcdef", 4, "|03abcd"},
      // The code at the end counts as if it stood before the cut.
      {"abcdef|01", 3, "abcdef"},
      {"abc", 3, "abc"},
      {"abc", 0, ""},
      {"|03ab", 4, "|03ab  "},
      {"", 3, "   "},
  };
  for (const PadCase& c : cases)
    EXPECT_EQ(util::PadToWidth(c.text, static_cast<std::uint8_t>(c.width)), c.padded) << c.text << " to " << c.width;
}

TEST(PadToWidth, PaddingStopsAt255Characters) {
  // 9 characters of codes and 240 visible ones make 249. Width 255 would ask for 15 blanks, but
  // only 6 fit.
  const std::string coded = "|01|02|03" + std::string(240, 'x');
  EXPECT_EQ(util::PadToWidth(coded, 255), coded + std::string(6, ' '));
}

// The expected blanks are half the window width, less half the visible length rounded down, less
// 2: 40 - 6 - 2 = 32 for 12 characters, 40 - 37 - 2 = 1 for 75, and none from 76 on.
TEST(CenterText, LeadingBlanksFromTheVisibleLength) {
  EXPECT_EQ(util::CenterText("Generic Door", 80), std::string(32, ' ') + "Generic Door");
  EXPECT_EQ(util::CenterText("|15Generic Door|07", 80), std::string(32, ' ') + "|15Generic Door|07");
  EXPECT_EQ(util::CenterText(std::string(75, 'x'), 80), " " + std::string(75, 'x'));
  EXPECT_EQ(util::CenterText(std::string(76, 'x'), 80), std::string(76, 'x'));
  EXPECT_EQ(util::CenterText(std::string(255, 'x'), 80), std::string(255, 'x'));
  EXPECT_EQ(util::CenterText("", 80), std::string(38, ' '));
}

TEST(CenterText, FollowsTheWindowWidthAndCutsAt255) {
  EXPECT_EQ(util::CenterText("abcd", 40), std::string(16, ' ') + "abcd");
  std::string manyCodes;
  for (int i = 0; i < 80; ++i) manyCodes += "|07";
  manyCodes += "ab";  // visible length 2: 37 blanks in front of 242 characters
  // 37 blanks leave room for 218 of the 242 characters, so the cut falls inside a code and the
  // visible "ab" is lost.
  EXPECT_EQ(util::CenterText(manyCodes, 80), std::string(37, ' ') + manyCodes.substr(0, 218));
}

}  // namespace
