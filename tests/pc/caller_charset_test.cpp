// A caller whose terminal speaks UTF-8: code page 437 out as UTF-8, UTF-8 in
// as code page 437.
#include "pc/caller_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One decoder serves the whole string, because a character may take several bytes and the state
// between them lives in the decoder. A negative result means the byte gave no key, either since
// the character is unfinished or since it is dropped, so there can be fewer keys than bytes typed.
std::string TypedAsCp437(const std::string& bytes) {
  pc::Utf8Decoder decoder;
  std::string keys;
  for (const unsigned char byte : bytes) {
    if (const int key = pc::Cp437FromCaller(decoder, byte); key >= 0) keys.push_back(static_cast<char>(key));
  }
  return keys;
}

TEST(CallerCharsetTest, GlyphsGoOutAsUtf8AndControlsAsTheyAre) {
  EXPECT_EQ(pc::Utf8ForCaller(0xC9), "\xe2\x95\x94");  // box corner
  EXPECT_EQ(pc::Utf8ForCaller(0xDB), "\xe2\x96\x88");  // full block
  EXPECT_EQ(pc::Utf8ForCaller(0x82), "\xc3\xa9");      // e acute
  EXPECT_EQ(pc::Utf8ForCaller(0x7F), "\xe2\x8c\x82");  // house
  // Control codes go out as the single raw byte, even 0x01, which has a glyph of its own in code
  // page 437. 0x7F is not among them and goes out as its picture.
  for (const std::uint8_t control : {0x1B, 0x0D, 0x0A, 0x07, 0x08, 0x01})
    EXPECT_EQ(pc::Utf8ForCaller(control), std::string(1, static_cast<char>(control)));
  EXPECT_EQ(pc::Utf8ForCaller('A'), "A");
}

struct TypedCase {
  const char* name;
  std::string typed;
  std::string keys;
};

class CallerTypesTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(CallerTypesTest, MapsToCodePage437) { EXPECT_EQ(TypedAsCp437(GetParam().typed), GetParam().keys); }

// A plain letter after dropped bytes shows that decoding recovers. \xe0\x83\x87 carries the bits
// of 0xC7 (3 * 64 + 7) and \xe0\x81\x81 those of 'A', both in more bytes than needed, so neither
// may become a key. The house would be 0x7F, which reads as a rubout. A literal has to be split
// where a hex escape would swallow the next letter, as in \xac before b.
INSTANTIATE_TEST_SUITE_P(Keys, CallerTypesTest,
                         ::testing::Values(TypedCase{"Ascii", "abc\r", "abc\r"},
                                           TypedCase{"AccentedLetters", "\xc3\xa9\xc3\xbc\xc3\x84", "\x82\x81\x8e"},
                                           TypedCase{"CursorSequenceUnchanged", "\x1b[A", "\x1b[A"},
                                           TypedCase{"NotInTheCodePageDropped",
                                                     "a\xe2\x82\xac"
                                                     "b",
                                                     "ab"},
                                           TypedCase{"ControlRangeGlyphDropped",
                                                     "\xe2\x98\xba"
                                                     "x",
                                                     "x"},
                                           TypedCase{"HouseIsNoRubout",
                                                     "\xe2\x8c\x82"
                                                     "x",
                                                     "x"},
                                           TypedCase{"OverlongFormsDropped",
                                                     "\xe0\x83\x87"
                                                     "\xf0\x80\x83\x87"
                                                     "\xe0\x81\x81"
                                                     "x",
                                                     "x"},
                                           TypedCase{"BrokenSequenceDroppedNextByteKept",
                                                     "\xc3\x1b"
                                                     "x\xa9",
                                                     "\x1bx"},
                                           TypedCase{"LookAlikeOfTheCodePage", "\xce\xb2", "\xe1"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
