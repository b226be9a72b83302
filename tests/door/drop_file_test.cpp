// The three drop-file formats as BBS software writes them.
#include "door/drop_file.h"

#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/local_login.h"
#include "door/startup.h"
#include "host/line/line_settings.h"
#include "host/os/door_log.h"
#include "host/os/os_state.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "support/door_files.h"

namespace {

using testing_support::DoorFilesTest;

// The type numbers ReadDropFile takes, the same 1 to 4 that the configuration's first line may
// hold.
constexpr int kZelta = 1, kDorinfo = 2, kDoorSys = 3, kDoor32Sys = 4;

// A full DOOR.SYS of 52 lines, as a BBS writes it.
std::vector<std::string> FullDoorSys() {
  // The reader's fields sit at fixed places: port 1, connect speed 2, node 4, port speed 5, name
  // 10, location 11, phone 12, security level 15, minutes left 19, user number 26 and birth date
  // 32. Neighbours differ where a slip is likely, such as the two phone numbers or 3600 before 60,
  // so reading one line off shows. Adding or removing an entry shifts everything after it.
  return {"COM2:",
          "14400",
          "8",
          "3",
          "38400",
          "Y",
          "Y",
          "Y",
          "Y",
          "JOHN SMITH",
          "PORTLAND, OR",
          "503-555-1234",
          "503-555-9999",
          "SECRET",
          "110",
          "42",
          "01/15/95",
          "3600",
          "60",
          "GR",
          "24",
          "N",
          "",
          "",
          "12/31/99",
          "271",
          "Z",
          "10",
          "2",
          "0",
          "9999",
          "07/04/70",
          "C:\\BBS\\MSGS\\",
          "C:\\BBS\\FILES\\",
          "Sysop Name",
          "Alias",
          "00:05",
          "Y",
          "Y",
          "Y",
          "14",
          "32767",
          "01/01/95",
          "00:00",
          "00:05",
          "9999",
          "0",
          "0",
          "0",
          "Comment",
          "0",
          "120"};
}

std::vector<std::string> FirstLines(std::vector<std::string> lines, std::size_t count) {
  // A count above the size would add empty lines instead of failing; the callers here ask for at
  // most 32 of 52.
  lines.resize(count);
  return lines;
}

class DropFileTest : public DoorFilesTest {
 protected:
  // The base class goes first, so the node and path set here stand whatever it does. Node 1
  // matters because it becomes part of the ZELTA and DORINFO file names.
  void SetUp() override {
    DoorFilesTest::SetUp();
    kit::CallerInfo.nodeNumber = 1;
    lines.dropPath = "C:\\BBS\\";
  }

  // Reads through the fixture's lines, so a test can change lines.dropPath before the call.
  void Read(int type) { door::ReadDropFile(type, lines); }

  door::DoorConfigLines lines;
};

// Several values are too long or too large on purpose: 65537 is 0x10001, whose low 16 bits are 1,
// the phone number has 15 characters and the birth date has two to spare. A fifteenth line is
// there to be ignored.
TEST_F(DropFileTest, ZeltaFillsItsFourteenLines) {
  WriteFile("BBS/ZELTA1.SYS", Lines({"65537", "Jane Caller", "Janie", "Bergen, Norway", "skipped", "45", "100", "x",
                                     "y", "2", "28800", "115200", "(555)123-456789", "12/24/71xx", "line 15 unread"}));
  Read(kZelta);
  const kit::CallerInfoRecord& c = kit::CallerInfo;
  EXPECT_EQ(c.userNumber, 1);  // low 16 bits
  EXPECT_EQ(c.userName, "Jane Caller");
  EXPECT_EQ(c.userAlias, "Janie");
  EXPECT_EQ(c.location, "Bergen, Norway");
  EXPECT_EQ(c.timeLeftMinutes, 45);
  EXPECT_EQ(c.securityLevel, 100);
  EXPECT_EQ(c.comPort, 2);
  EXPECT_EQ(c.connectSpeed, 28800);
  // 115200 does not fit in 16 bits, so a narrower field would show here.
  EXPECT_EQ(c.portSpeed, 115200);  // stored whole
  // The field holds 14 characters; the last "9" is dropped.
  EXPECT_EQ(c.phoneNumber, "(555)123-45678");
  EXPECT_EQ(c.birthDate, "12/24/71");
  EXPECT_FALSE(c.localMode);
  // The file carries no node, so the fixture's value must survive the read.
  EXPECT_EQ(c.nodeNumber, 1);
}

TEST_F(DropFileTest, ZeltaForNode12) {
  kit::CallerInfo.nodeNumber = 12;
  // The node goes into the name in plain decimal. The file stops after two lines, and the missing
  // ones do not make it fail.
  WriteFile("BBS/ZELTA12.SYS", Lines({"7", "Node Twelve"}));
  Read(kZelta);
  EXPECT_EQ(kit::CallerInfo.userName, "Node Twelve");
}

// Either zero alone is enough for local mode, and a speed that is no number counts as zero.
TEST_F(DropFileTest, ZeltaPortOrSpeedZeroIsLocal) {
  for (const auto& [port, speed] : {std::pair{"0", "2400"}, std::pair{"1", "0"}, std::pair{"1", "fast"}}) {
    SCOPED_TRACE(std::string(port) + " " + speed);
    // Needed in each round: reading a drop file sets this flag but does not clear it, so the first
    // case would make the others pass.
    kit::CallerInfo.localMode = false;
    WriteFile("BBS/ZELTA1.SYS", Lines({"1", "A", "B", "C", "", "10", "10", "", "", port, speed, "2400", "", ""}));
    Read(kZelta);
    EXPECT_TRUE(kit::CallerInfo.localMode);
  }
}

// The first three lines, the BBS name and the sysop's two names, leave no trace in the caller
// record. The caller's own two names are joined with a blank.
TEST_F(DropFileTest, DorinfoAsWrittenByABbs) {
  WriteFile("BBS/DORINFO1.DEF", Lines({"THE ZONE BBS", "JOHN", "SYSOP", "COM2", "9600 BAUD,N,8,1", " 0", "JANE",
                                       "CALLER", "BERGEN, NORWAY", "1", "50", "33", "-1"}));
  Read(kDorinfo);
  const kit::CallerInfoRecord& c = kit::CallerInfo;
  EXPECT_EQ(c.comPort, 2);
  EXPECT_EQ(c.connectSpeed, 9600);
  // The file gives only the 9600 of the connection; the port speed is 38400 for this format
  // whatever the speed line says.
  EXPECT_EQ(c.portSpeed, 38400);
  EXPECT_EQ(c.userName, "JANE CALLER");
  EXPECT_EQ(c.location, "BERGEN, NORWAY");
  EXPECT_EQ(c.securityLevel, 50);
  EXPECT_EQ(c.timeLeftMinutes, 33);
  EXPECT_FALSE(c.localMode);
  // What the format does not carry keeps its start value.
  EXPECT_EQ(c.userNumber, 0);
  EXPECT_EQ(c.userAlias, "");
  EXPECT_EQ(c.phoneNumber, "");
  EXPECT_EQ(c.birthDate, "");
}

// The port is the number after "COM", with or without a colon and of more than one digit; no
// number means port 0. The speed is the first word of its line, so leading blanks and "BAUD,N,8,1"
// do no harm. A zero in either makes the caller local.
TEST_F(DropFileTest, DorinfoPortAndSpeedLines) {
  const struct {
    std::string portLine, speedLine;
    int port, speed;
    bool local;
  } cases[] = {
      {"COM1", "2400 BAUD,N,8,1", 1, 2400, false},
      {"COM0", "9600 BAUD,N,8,1", 0, 9600, true},
      {"COM2", "0 BAUD,N,8,1", 2, 0, true},
      {"COM", "2400", 0, 2400, true},
      {"", "", 0, 0, true},
      {"COMX", "  14400  BAUD", 0, 14400, true},
      {"COM3:", "38400", 3, 38400, false},
      {"COM10:", "38400", 10, 38400, false},
      {"COM12", "38400", 12, 38400, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portLine + " / " + c.speedLine);
    kit::CallerInfo.localMode = false;
    WriteFile("BBS/DORINFO1.DEF", Lines({"BBS", "SYS", "OP", c.portLine, c.speedLine, "0", "A", "", "", "", "", ""}));
    Read(kDorinfo);
    EXPECT_EQ(kit::CallerInfo.comPort, c.port);
    EXPECT_EQ(kit::CallerInfo.connectSpeed, c.speed);
    EXPECT_EQ(kit::CallerInfo.portSpeed, 38400);
    EXPECT_EQ(kit::CallerInfo.localMode, c.local);
  }
}

// The joined name is cut at 30 characters: 27 letters, the blank and "SM" fill it exactly. An
// empty last name adds no blank, but a last name of one blank adds two, and an empty first name
// still leaves the blank in front.
TEST_F(DropFileTest, DorinfoFirstAndLastName) {
  const std::string first30(30, 'F');
  const struct {
    std::string first, last, userName;
  } cases[] = {
      {"JOHN", "SMITH", "JOHN SMITH"}, {"JOHN", "", "JOHN"},
      {first30, "SMITH", first30},     {std::string(27, 'F'), "SMITH", std::string(27, 'F') + " SM"},
      {"", "SMITH", " SMITH"},         {"JOHN", " ", "JOHN  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + "|" + c.last);
    WriteFile("BBS/DORINFO1.DEF", Lines({"BBS", "SYS", "OP", "COM1", "2400", "0", c.first, c.last, "", "", "", ""}));
    Read(kDorinfo);
    EXPECT_EQ(kit::CallerInfo.userName, c.userName);
  }
}

TEST_F(DropFileTest, FullDoorSysWithLineFeedsAndALowerCaseName) {
  // Directory and file are in lower case although the path says BBS, so both parts must be matched
  // without regard to case.
  WriteFile("bbs/door.sys", Lines(FullDoorSys(), "\n"));
  Read(kDoorSys);
  const kit::CallerInfoRecord& c = kit::CallerInfo;
  EXPECT_EQ(c.comPort, 2);
  EXPECT_EQ(c.connectSpeed, 14400);
  // Comes from the file's fourth line and replaces the fixture's node 1.
  EXPECT_EQ(c.nodeNumber, 3);
  EXPECT_EQ(c.portSpeed, 38400);
  EXPECT_EQ(c.userName, "JOHN SMITH");
  EXPECT_EQ(c.location, "PORTLAND, OR");
  EXPECT_EQ(c.phoneNumber, "503-555-1234");
  EXPECT_EQ(c.securityLevel, 110);
  // The nineteenth line, in minutes; the 3600 just before it is not used for this.
  EXPECT_EQ(c.timeLeftMinutes, 60);
  EXPECT_EQ(c.userNumber, 271);
  EXPECT_EQ(c.birthDate, "07/04/70");
  EXPECT_FALSE(c.localMode);
}

// Each optional field appears exactly when its line does: the user number from 26 lines on, the
// birth date from 32. The last line counts even without a line end.
TEST_F(DropFileTest, ShortDoorSys) {
  const struct {
    std::size_t lineCount;
    int userNumber;
    std::string birthDate;
    bool lineEndAfterLast;
  } cases[] = {
      {19, 0, "", true},    {20, 0, "", true},   {25, 0, "", true},           {26, 271, "", true},
      {26, 271, "", false}, {31, 271, "", true}, {32, 271, "07/04/70", true}, {32, 271, "07/04/70", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lineCount << " lines");
    // Clears the user number and birth date left by the previous case; otherwise a field that was
    // not read could still look filled.
    kit::ResetDoorRecords();
    std::string text = Lines(FirstLines(FullDoorSys(), c.lineCount));
    // Drops the two characters of the closing line end, so the text stops right after its last
    // value.
    if (!c.lineEndAfterLast) text.resize(text.size() - 2);
    WriteFile("BBS/DOOR.SYS", text);
    Read(kDoorSys);
    EXPECT_EQ(kit::CallerInfo.timeLeftMinutes, 60);
    EXPECT_EQ(kit::CallerInfo.userNumber, c.userNumber);
    EXPECT_EQ(kit::CallerInfo.birthDate, c.birthDate);
  }
}

// Lines past the end read as zero, not as "unchanged": the node falls from 1 to 0, and the zero
// speed makes the caller local even though the port is 1.
TEST_F(DropFileTest, DoorSysEndingEarlyGivesZerosAndLocalMode) {
  WriteFile("BBS/DOOR.SYS", Lines({"COM1:"}));
  Read(kDoorSys);
  EXPECT_EQ(kit::CallerInfo.comPort, 1);
  EXPECT_EQ(kit::CallerInfo.connectSpeed, 0);
  EXPECT_TRUE(kit::CallerInfo.localMode);
  EXPECT_EQ(kit::CallerInfo.nodeNumber, 0);  // not corrected
  EXPECT_EQ(kit::CallerInfo.timeLeftMinutes, 0);
}

// With node 12 set, the file is still plain DOOR.SYS; the node then comes from its fourth line.
TEST_F(DropFileTest, DoorSysIgnoresTheNodeForItsNameAndPortZeroIsLocal) {
  kit::CallerInfo.nodeNumber = 12;
  std::vector<std::string> content = FullDoorSys();
  content[0] = "COM0:";
  WriteFile("BBS/DOOR.SYS", Lines(content));
  Read(kDoorSys);
  EXPECT_EQ(kit::CallerInfo.comPort, 0);
  EXPECT_TRUE(kit::CallerInfo.localMode);
  EXPECT_EQ(kit::CallerInfo.nodeNumber, 3);
}

// DOOR32.SYS as Linux BBS packages write it for a socket door.
std::vector<std::string> Door32Sys(const std::string& commType, const std::string& handle) {
  // The order is comm type, handle, speed, BBS name, user number, real name, alias, security
  // level, minutes left, a tenth line that no test checks, and the node.
  return {commType, handle, "38400", "Mystic BBS 1.12", "17", "Jane Caller", "Janie", "110", "45", "1", "3"};
}

// Type 0 is local and offers no line, so the setting keeps its default device. Types 1 and 2 put
// "serial:" or "telnet:" before the handle.
TEST_F(DropFileTest, Door32SysNamesItsLineAndFillsTheCaller) {
  const struct {
    const char* commType;
    bool local;
    const char* line;
  } cases[] = {{"0", true, "/dev/ttyS0"}, {"1", false, "serial:7"}, {"2", false, "telnet:7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commType);
    // An offered line outlives the read that made it, so one left by an earlier case or test would
    // hide the default expected for type 0.
    host::line::ClearOfferedLines();
    kit::CallerInfo.localMode = false;
    kit::CallerInfo.nodeNumber = 1;
    WriteFile("BBS/door32.sys", Lines(Door32Sys(c.commType, "7")));
    Read(kDoor32Sys);
    const kit::CallerInfoRecord& info = kit::CallerInfo;
    EXPECT_EQ(info.localMode, c.local);
    // The file names no port; a remote caller gets port 1, and 0 stands for local.
    EXPECT_EQ(info.comPort, c.local ? 0 : 1);
    EXPECT_EQ(host::line::LineSetting(0), c.line);
    EXPECT_EQ(info.connectSpeed, 38400);
    // This format has one speed line, and its value serves for both speeds.
    EXPECT_EQ(info.portSpeed, 38400);
    EXPECT_EQ(info.userNumber, 17);
    EXPECT_EQ(info.userName, "Jane Caller");
    EXPECT_EQ(info.userAlias, "Janie");
    EXPECT_EQ(info.securityLevel, 110);
    EXPECT_EQ(info.timeLeftMinutes, 45);
    EXPECT_EQ(info.nodeNumber, 3);
  }
}

TEST_F(DropFileTest, Door32SysNodeAbove255IsLoggedAsGiven) {
  std::vector<std::string> door32 = Door32Sys("0", "0");
  // The node is the last of the eleven lines.
  door32.back() = "300";
  WriteFile("BBS/DOOR32.SYS", Lines(door32));
  Read(kDoor32Sys);
  EXPECT_EQ(host::os::Os().doorLog.node, 300u);
  // The record keeps only the low 8 bits, 300 - 256 = 44, while the log above keeps the full
  // number.
  EXPECT_EQ(kit::CallerInfo.nodeNumber, 300 & 0xFF);
}

// A comm type the door cannot drive is reported, never run as a local door
// that ignores the caller.
TEST_F(DropFileTest, Door32SysWithAnotherCommTypeIsReportedWithExitCode5) {
  for (const char* commType : {"3", "x", ""}) {
    SCOPED_TRACE(commType);
    // The report is looked for on row 1, so each round needs an empty screen.
    pc::ResetScreen();
    WriteFile("BBS/DOOR32.SYS", Lines(Door32Sys(commType, "7")));
    EXPECT_EQ(ExitCodeOf([&] { Read(kDoor32Sys); }), 5);
    // The type is repeated as read; the empty one leaves two blanks in a row.
    EXPECT_EQ(Row(1), "unknown comm type " + std::string(commType) + " in DOOR32.SYS (0 local, 1 serial, 2 telnet)!");
    EXPECT_TRUE(AlarmPlayedLast());
  }
}

// A handle that is no number names no descriptor, so the line cannot be
// opened; it never turns into descriptor 0, the door's standard input.
TEST_F(DropFileTest, Door32SysHandleIsTakenAsWritten) {
  // Blanks around the handle are trimmed and nothing else is changed. A written "0" stays 0, but
  // an empty handle does not become one.
  for (const auto& [handle, line] :
       {std::pair{" 5 ", "telnet:5"}, {"0", "telnet:0"}, {"", "telnet:"}, {"socket", "telnet:socket"}}) {
    SCOPED_TRACE(handle);
    host::line::ClearOfferedLines();
    WriteFile("BBS/DOOR32.SYS", Lines(Door32Sys("2", handle)));
    Read(kDoor32Sys);
    EXPECT_EQ(host::line::LineSetting(0), line);
  }
}

TEST_F(DropFileTest, ShortDoor32SysLeavesTheDefaults) {
  kit::CallerInfo.nodeNumber = 5;
  // Blank lines stand for missing values, and "node" is no number, so node 5 stays.
  WriteFile("BBS/DOOR32.SYS", Lines({"2", "4", "", "", "", "Jane Caller", "", "", "30", "", "node"}));
  Read(kDoor32Sys);
  // The comm type alone decides here: a connect speed of 0 does not make the caller local, as it
  // does in the other three formats.
  EXPECT_FALSE(kit::CallerInfo.localMode);
  EXPECT_EQ(host::line::LineSetting(0), "telnet:4");
  EXPECT_EQ(kit::CallerInfo.connectSpeed, 0);
  EXPECT_EQ(kit::CallerInfo.userAlias, "");
  EXPECT_EQ(kit::CallerInfo.timeLeftMinutes, 30);
  EXPECT_EQ(kit::CallerInfo.nodeNumber, 5);
}

// The file describes a remote caller on port 2 at full speed, yet a local mode chosen beforehand
// must win.
TEST_F(DropFileTest, LocalModeIsNeverClearedByTheFile) {
  kit::CallerInfo.localMode = true;
  WriteFile("BBS/DOOR.SYS", Lines(FullDoorSys()));
  Read(kDoorSys);
  EXPECT_TRUE(kit::CallerInfo.localMode);
}

TEST_F(DropFileTest, MissingFileIsReportedByItsUpperCasedNameWithExitCode4) {
  // The path is in lower case so that the report shows the upper-casing; no file is written, so
  // the search fails.
  lines.dropPath = "c:\\bbs\\";
  EXPECT_EQ(ExitCodeOf([&] { Read(kDorinfo); }), 4);
  EXPECT_EQ(Row(1), "unable to find C:\\BBS\\DORINFO1.DEF");
  EXPECT_EQ(AttrAt(1, 1), 0x03);
  EXPECT_EQ(AttrAt(2, 1), 0x0B);
  // The file name starts at column 16, after the 15 characters of "unable to find ".
  EXPECT_EQ(AttrAt(16, 1), 0x0F);
  EXPECT_TRUE(AlarmPlayedLast());
}

// ZELTA and DORINFO carry the node in their names, while DOOR.SYS and DOOR32.SYS are the same for
// every node.
TEST_F(DropFileTest, MissingFileNamesFollowTypeAndNode) {
  kit::CallerInfo.nodeNumber = 12;
  const struct {
    int type;
    std::string row;
  } cases[] = {{kZelta, "unable to find C:\\BBS\\ZELTA12.SYS"},
               {kDorinfo, "unable to find C:\\BBS\\DORINFO12.DEF"},
               {kDoorSys, "unable to find C:\\BBS\\DOOR.SYS"},
               {kDoor32Sys, "unable to find C:\\BBS\\DOOR32.SYS"}};
  for (const auto& c : cases) {
    pc::ResetScreen();
    EXPECT_EQ(ExitCodeOf([&] { Read(c.type); }), 4);
    EXPECT_EQ(Row(1), c.row);
  }
}

// A directory of the right name is treated like a missing file, with the same exit code 4, instead
// of being opened.
TEST_F(DropFileTest, ADirectoryIsNotADropFile) {
  std::filesystem::create_directories(directory / "BBS" / "DOOR.SYS");
  EXPECT_EQ(ExitCodeOf([&] { Read(kDoorSys); }), 4);
}

}  // namespace
