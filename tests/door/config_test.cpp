// The door configuration file: its four lines, their checks and reports.
#include <string>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/local_login.h"
#include "door/startup.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/door_files.h"

namespace {

using testing_support::DoorFilesTest;

class ConfigTest : public DoorFilesTest {
 protected:
  // Reads DOOR.CFG with the given content; returns the exit code, or -1 when
  // the file was accepted.
  int ReadConfig(const std::string& content) {
    WriteFile("DOOR.CFG", content);
    // Only ProgramExit is turned into a code; another exception leaves the helper and fails the
    // test.
    try {
      door::ReadDoorConfig(lines);
    } catch (const host::os::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  // Shared by all ReadConfig calls of one test, so a loop sees the values of its latest read.
  door::DoorConfigLines lines;
};

TEST_F(ConfigTest, AcceptsFourLinesAndSetsTheNames) {
  // The fifth line is surplus: it neither spoils the file nor changes the four values before it.
  EXPECT_EQ(ReadConfig("3\r\nC:\\BBS\\\r\nJohn Sysop\r\nThe Zone BBS\r\nC:\\ZANDRELL\\DATA\r\n"), -1);
  EXPECT_EQ(lines.dropFileTypeText, "3");
  EXPECT_EQ(lines.dropPath, "C:\\BBS\\");
  EXPECT_EQ(kit::DoorSettings.sysopName, "John Sysop");
  EXPECT_EQ(kit::DoorSettings.bbsName, "The Zone BBS");
}

TEST_F(ConfigTest, FourthLineNeedsNoLineEnd) {
  // Bare line feeds separate the lines here, so this also shows that carriage returns are not
  // required.
  EXPECT_EQ(ReadConfig("1\nC:\\BBS\nSysop\nBBS name"), -1);
  EXPECT_EQ(kit::DoorSettings.bbsName, "BBS name");
}

TEST_F(ConfigTest, MissingFileIsReportedWithExitCode1) {
  EXPECT_EQ(ExitCodeOf([&] { door::ReadDoorConfig(lines); }), 1);
  EXPECT_EQ(Row(1), "unable to find DOOR.CFG!");
  EXPECT_EQ(AttrAt(1, 1), 0x03);   // u
  EXPECT_EQ(AttrAt(2, 1), 0x0B);   // nable to find
  // "unable to find " is 15 characters long, so the name starts at column 16 and its 8 characters
  // put the "!" at 24.
  EXPECT_EQ(AttrAt(16, 1), 0x07);  // the file name
  EXPECT_EQ(AttrAt(24, 1), 0x0B);  // !
  EXPECT_EQ(screen::ConsoleWhereY(), 2);
  EXPECT_TRUE(AlarmPlayedLast());
}

// Startup reads the configuration before it looks at the switches, so even "/?" cannot show help
// without that file.
TEST_F(ConfigTest, MissingFileComesBeforeTheHelpSwitch) {
  door::SetCommandLine({"/?"});
  EXPECT_EQ(ExitCodeOf([] { door::DoorStartup(); }), 1);
  EXPECT_EQ(Row(1), "unable to find DOOR.CFG!");
}

TEST_F(ConfigTest, FewerThanFourLinesGiveExitCode2) {
  // In the last case byte 0x1A ends the text early, which leaves three lines. Its literal is split
  // because "B" is a hexadecimal digit and would otherwise join the escape.
  for (const std::string content : {"", "1\r\n", "1\r\nC:\\BBS\r\nSysop\r\n",
                                    "1\r\nC:\\BBS\r\nSysop\r\n\x1a"
                                    "BBS\r\n"}) {
    SCOPED_TRACE(content);
    pc::ResetScreen();
    // Forgets the delays of the previous case, so that its tune cannot pass for this one's.
    clock.delays.clear();
    EXPECT_EQ(ReadConfig(content), 2);
    EXPECT_EQ(Row(1), "not enough lines in .cfg file!  read the docs!");
    EXPECT_TRUE(AlarmPlayedLast());
  }
}

// Type 4 is accepted as well. The other results agree with util::StrToNum: a leading blank and
// "$3" are numbers, a trailing blank or letter is not.
TEST_F(ConfigTest, DropFileTypeMustBeOneToThree) {
  const struct {
    std::string line;
    int exitCode;
  } cases[] = {{"1", -1},  {"2", -1}, {"3", -1}, {" 2", -1}, {"0", 2},  {"4", -1}, {"5", 2},
               {"two", 2}, {"", 2},   {"2x", 2}, {"2 ", 2},  {"-1", 2}, {"$3", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("line 1: '" + c.line + "'");
    pc::ResetScreen();
    EXPECT_EQ(ReadConfig(c.line + "\r\nC:\\BBS\r\nSysop\r\nBBS\r\n"), c.exitCode);
    if (c.exitCode == 2) {
      EXPECT_EQ(Row(1), "invalid drop file type on line 1 of config file!");
    }
  }
}

// A DOS path has 60 characters at most. With 60 filled no backslash fits, and one in place 61 is
// cut off; 59 and a backslash just fit. Two backslashes at the end are left as they are.
TEST_F(ConfigTest, DropPathEndsWithOneBackslash) {
  const std::string sixty(60, 'D');
  const struct {
    std::string line;
    std::string dropPath;
  } cases[] = {
      {"", "\\"},
      {"C:\\BBS\\", "C:\\BBS\\"},
      {"C:\\BBS", "C:\\BBS\\"},
      {"c:\\bbs", "c:\\bbs\\"},  // upper-casing is the drop file's business
      {"C:\\BBS\\\\", "C:\\BBS\\\\"},
      {sixty, sixty},  // no room for the backslash
      {sixty + "\\", sixty},
      {std::string(59, 'D') + "\\", std::string(59, 'D') + "\\"},
      // A Linux path is kept whole up to 255 characters and ends in "/".
      {"/srv/bbs/" + std::string(200, 'n'), "/srv/bbs/" + std::string(200, 'n') + "/"},
      {"/srv/bbs/node1/", "/srv/bbs/node1/"},
      {"/" + std::string(300, 'n'), "/" + std::string(254, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line 2: '" + c.line + "'");
    EXPECT_EQ(ReadConfig("2\r\n" + c.line + "\r\nSysop\r\nBBS\r\n"), -1);
    EXPECT_EQ(lines.dropPath, c.dropPath);
  }
}

TEST_F(ConfigTest, NamesAreCutToTheirFields) {
  const std::string sysop35 = "Abcdefghijklmnopqrstuvwxyz123456789";
  const std::string bbs45 = "The Longest Named Bulletin Board System Ever!";
  // ASSERT stops the test on a rejected file, whose fields would say nothing about cutting. The
  // empty second line is allowed.
  ASSERT_EQ(ReadConfig("1\r\n\r\n" + sysop35 + "\r\n" + bbs45 + "\r\n"), -1);
  // The configuration line keeps all 35 characters; only the copy in the door settings is cut to
  // 30, as the BBS name is cut from 45 to 40.
  EXPECT_EQ(lines.sysopNameText, sysop35);
  EXPECT_EQ(kit::DoorSettings.sysopName, sysop35.substr(0, 30));
  EXPECT_EQ(kit::DoorSettings.bbsName, bbs45.substr(0, 40));
}

TEST_F(ConfigTest, LongLinesAreCutAt60AndTheRestSkipped) {
  ASSERT_EQ(ReadConfig("1\r\nC:\\BBS\r\n" + std::string(70, 'S') + "\r\nBBS\r\n"), -1);
  EXPECT_EQ(lines.sysopNameText, std::string(60, 'S'));
  // Had the ten characters past the sixtieth not been skipped, they would turn up here as the
  // fourth line.
  EXPECT_EQ(kit::DoorSettings.bbsName, "BBS");
}

// The name comes from the settings in upper case while the file on disk is in lower case, so
// finding it takes a search that ignores case.
TEST_F(ConfigTest, ConfigFileNameIsTheProgramsChoiceFoundInAnyCase) {
  kit::DoorSettings.configFileName = "SKORPAD.CFG";
  WriteFile("skorpad.cfg", "1\r\nC:\\BBS\r\nSysop\r\nBBS\r\n");
  door::ReadDoorConfig(lines);
  EXPECT_EQ(lines.dropFileTypeText, "1");
}

}  // namespace
