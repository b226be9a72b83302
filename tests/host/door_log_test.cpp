// The door log: dated lines appended to the named file, as plain UTF-8 text.
#include "host/door_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/file_fixture.h"

namespace {

// One line goes through the log with DOOR_LOG naming a file, and the end of that file is compared
// byte for byte.
class DoorLogTest : public testing_support::FileTest {};

TEST_F(DoorLogTest, ControlBytesOfANameShowAsQuestionMarksAndCodePage437AsUtf8) {
  const std::string log = PathOf("door.log");
  setenv("DOOR_LOG", log.c_str(), 1);
  host::DoorLog("name: \"\x1b]52;c;ZXZpbA==\a\x82t\xe9\r\nforged\x7f\"");
  unsetenv("DOOR_LOG");
  const std::string written = ReadFile("door.log");
  // 0x82 becomes é (C3 A9) and 0xE9 becomes Θ (CE 98); CR and LF give one question mark each, so
  // the text stays one line.
  const std::string tail = "name: \"?]52;c;ZXZpbA==?\xc3\xa9t\xce\x98??forged?\"\n";
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  EXPECT_EQ(written.find('\x1b'), std::string::npos);
}

}  // namespace
