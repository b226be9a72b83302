// The local login: its screen, the name read at the local keyboard, and the
// fixed caller data of a local run.
#include "door/local_login.h"

#include <string>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/startup.h"
#include "kit/settings.h"
#include "screen/console.h"
#include "support/door_files.h"

namespace {

class LocalLoginTest : public testing_support::DoorFilesTest {
 protected:
  void SetUp() override {
    DoorFilesTest::SetUp();
    kit::CallerInfo.nodeNumber = 7;
  }

  // Logs in with the keys typed; the script must end with Enter.
  std::string LoginTyping(const std::string& keys) {
    keyboard.Type(keys);
    door::LocalLogin();
    return kit::CallerInfo.userName.str();
  }
};

TEST_F(LocalLoginTest, Screen) {
  kit::DoorSettings.sysopName = "Zed Sysop";
  screen::ConsolePutChar('x');  // the screen is cleared first
  LoginTyping("Jane\r");
  const std::string frame = "\xF9-" + std::string(74, '\xC4') + "-\xF9";
  EXPECT_EQ(Row(1), frame);
  EXPECT_EQ(Row(2), "  local login");
  EXPECT_EQ(Row(3), frame);
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(5), "enter your name (or <enter> for Zed Sysop");
  EXPECT_EQ(Row(6), ":Jane");
  EXPECT_EQ(screen::ConsoleWhereX(), 1);
  EXPECT_EQ(screen::ConsoleWhereY(), 7);
  EXPECT_EQ(AttrAt(1, 1), 0x08);
  EXPECT_EQ(AttrAt(78, 3), 0x08);
  EXPECT_EQ(AttrAt(3, 2), 0x07);   // l
  EXPECT_EQ(AttrAt(4, 2), 0x0F);   // ocal
  EXPECT_EQ(AttrAt(1, 5), 0x0F);   // e
  EXPECT_EQ(AttrAt(2, 5), 0x07);   // nter
  EXPECT_EQ(AttrAt(17, 5), 0x08);  // (
  EXPECT_EQ(AttrAt(18, 5), 0x07);  // or <enter> for
  EXPECT_EQ(AttrAt(33, 5), 0x0F);  // the sysop's name
  EXPECT_EQ(AttrAt(1, 6), 0x08);   // :
  EXPECT_EQ(AttrAt(2, 6), 0x07);   // what is typed
}

TEST_F(LocalLoginTest, NameRules) {
  const std::string forty = "Abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const struct {
    std::string keys, userName;
  } cases[] = {
      {"\r", "SysOp"},    {forty + "\r", forty.substr(0, 30)},
      {" \r", " "},       {"  Jane  \r", "  Jane  "},
      {"AB\bC\r", "AC"},  {"\b\bX\r", "X"},
      {"Q\b\r", "SysOp"}, {std::string("\0H", 2) + "Z\r", "Z"},  // an extended key types nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(LoginTyping(c.keys), c.userName);
  }
}

TEST_F(LocalLoginTest, EnterGivesTheConfiguredSysopName) {
  kit::DoorSettings.sysopName = "Line Three Name";
  EXPECT_EQ(LoginTyping("\r"), "Line Three Name");
}

TEST_F(LocalLoginTest, BackspaceRubsOutOnTheScreen) {
  LoginTyping("ABC\b\b\r");
  EXPECT_EQ(Row(6), ":A");
}

TEST_F(LocalLoginTest, FixedCallerData) {
  kit::DoorSettings.sysopName = "Someone Else";
  kit::CallerInfo.securityLevel = 0;
  LoginTyping("Jane\r");
  const kit::CallerInfoRecord& c = kit::CallerInfo;
  EXPECT_EQ(c.userNumber, 1);
  EXPECT_EQ(c.userAlias, "SysOp");
  EXPECT_EQ(c.location, "Somewhere");
  EXPECT_EQ(c.timeLeftMinutes, 999);
  EXPECT_EQ(c.comPort, 0);
  EXPECT_EQ(c.connectSpeed, 0);
  EXPECT_EQ(c.portSpeed, 0);
  EXPECT_EQ(c.phoneNumber, "(000)000-0000");
  EXPECT_EQ(c.birthDate, "01/01/80");
  EXPECT_TRUE(c.localMode);
  EXPECT_EQ(c.securityLevel, 0);
  EXPECT_EQ(c.nodeNumber, 7);
  EXPECT_TRUE(fossil.calls.empty());
}

}  // namespace
