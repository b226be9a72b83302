// The filter of outside text: no byte that a terminal acts on gets through,
// and everything else is shown as it is.
#include "pc/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleTextTest, ControlBytesShowAsQuestionMarks) {
  using namespace std::string_literals;
  EXPECT_EQ(pc::VisibleText("a\x1b]2;x\x07\x1b[2J\r\n\t\x7f\0z"s), "a?]2;x??[2J?????z");
  EXPECT_EQ(pc::VisibleText("Night Owl \x9b\xe1"), "Night Owl \x9b\xe1") << "code page 437 letters stay";
}

TEST(VisibleTextTest, CodePage437TextBecomesGlyphsWithoutControls) {
  EXPECT_EQ(pc::VisibleUtf8("\x1b[2J \x80\x9b\xe1\xdb"), "?[2J \u00c7\u00a2\u00df\u2588");
  // No byte of the result is a C0 or C1 control, whatever came in.
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<char>(byte));
  const std::string shown = pc::VisibleUtf8(every);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    EXPECT_FALSE(byte < 32 || byte == 127) << i;
    if (byte == 0xC2 && i + 1 < shown.size()) {
      const auto next = static_cast<unsigned char>(shown[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "a C1 control at " << i;
    }
  }
}

}  // namespace
