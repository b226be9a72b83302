// JSON strings for scripts: whatever the text holds, the result is one
// string that a JSON reader gives back as the text.
#include "pc/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonTextTest, QuotesBackslashesAndControlBytesAreEscaped) {
  using namespace std::string_literals;
  EXPECT_EQ(pc::JsonString("Night Owl"), "\"Night Owl\"");
  EXPECT_EQ(pc::JsonString(""), "\"\"");
  EXPECT_EQ(pc::JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(pc::JsonString("\x1b]2;x\x07\n\0\x7f"s), "\"\\u001b]2;x\\u0007\\u000a\\u0000\\u007f\"");
  EXPECT_EQ(pc::JsonString("\u00c7\u2588"), "\"\u00c7\u2588\"") << "UTF-8 letters stay";
}

}  // namespace
