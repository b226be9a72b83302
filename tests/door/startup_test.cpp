// Door start-up: the order of its steps, the port set-up, the screen it
// leaves, and the exit hook at the end of the run.
#include "door/startup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/local_login.h"
#include "host/line/fossil_driver.h"
#include "host/os/exit.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/door_files.h"

namespace {

using namespace host::line::fossil;

// Runs door start-up against a temporary BBS directory and checks what it leaves in the recorded
// FOSSIL calls, on the screen and in the kit records. The fixture sets the clock to 10:00:00 and
// writes a DOOR.CFG. Each test then picks the kind of run, by a drop file or by a command line
// with typed keys, before it calls DoorStartup. Stops pass through ExitCodeOf, which hands back
// the exit code so that the test can go on to look at the port and the screen.
class StartupTest : public testing_support::DoorFilesTest {
 protected:
  void SetUp() override {
    DoorFilesTest::SetUp();
    clock.Set(10, 0, 0);
    WriteFile("DOOR.CFG", Lines({"3", "C:\\BBS", "The Sysop", "The BBS"}));
  }

  // A DOOR.SYS for a caller on the given port line at the given port speed.
  void WriteDoorSys(const std::string& portLine, const std::string& portSpeed) {
    WriteFile("BBS/DOOR.SYS", Lines({portLine, "14400", "8", "1", portSpeed, "Y", "Y", "Y", "Y", "JANE CALLER",
                                     "BERGEN", "555-1234", "", "", "20", "", "", "", "45"}));
  }

  int ExitNow() {
    return ExitCodeOf([] { host::os::Exit(host::os::ExitCode::ended); });
  }

  int Count(std::uint8_t function) const {
    const std::vector<std::uint8_t> f = fossil.Functions();
    return static_cast<int>(std::count(f.begin(), f.end(), function));
  }
};

TEST_F(StartupTest, RemoteRunSetsThePortUpInOrderAndClosesItOnceAtTheEnd) {
  WriteDoorSys("COM2:", "19200");
  door::DoorStartup();
  ASSERT_EQ(fossil.Functions(), (std::vector<std::uint8_t>{kInit, kSetLine, kFlowControl, kPurgeInput, kPurgeOutput}));
  for (const auto& call : fossil.calls) EXPECT_EQ(call.port, 1);
  // The top three bits carry the speed, 000 for 19200, and the low five, 00011, mean eight data
  // bits, no parity and one stop bit.
  EXPECT_EQ(fossil.calls[1].al, 0x03);  // 19200, 8N1
  EXPECT_EQ(fossil.calls[2].al, 0xFF);
  EXPECT_FALSE(kit::CallerInfo.localMode);

  EXPECT_EQ(ExitNow(), 0);
  // The second exit must add no call: the count below stays at one close.
  EXPECT_EQ(ExitNow(), 0);
  EXPECT_EQ(fossil.Functions().back(), kDeinit);
  EXPECT_EQ(Count(kDeinit), 1);
}

// A speed the line-settings byte cannot carry sets the format alone, the
// line's speed kept.
TEST_F(StartupTest, PortSpeedGoesToTheLineWhenTheLineSettingsByteCarriesIt) {
  // In 0x23 the speed bits are 001 for 38400, in 0xE3 they are 111 for 9600, and in 0x43 they are
  // 010 for 300; the low five bits stay 00011. The speed 65536, whose low 16 bits are all zero, is
  // expected to act like 0: neither kind of line call is made.
  const struct {
    std::string speed;
    int lineByte;  // -1: no set-line call
    bool formatAlone;
  } cases[] = {{"38400", 0x23, false}, {"9600", 0xE3, false}, {"300", 0x43, false}, {"57600", -1, true},
               {"115200", -1, true},   {"14400", -1, true},   {"65536", -1, false}, {"0", -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    // Start-up runs once per case within one test, so the recorded calls and the door records are
    // reset first; otherwise the counts below would add up over the cases.
    fossil.calls.clear();
    kit::ResetDoorRecords();
    door::DoorKitInit();
    WriteDoorSys("COM1:", c.speed);
    door::DoorStartup();
    const auto setLine = std::find_if(fossil.calls.begin(), fossil.calls.end(),
                                      [](const auto& call) { return call.function == kSetLine; });
    if (c.lineByte < 0) {
      EXPECT_EQ(setLine, fossil.calls.end());
    } else {
      // Must be an ASSERT, because the next line dereferences the iterator.
      ASSERT_NE(setLine, fossil.calls.end()) << "no set-line call";
      EXPECT_EQ(setLine->al, c.lineByte);
    }
    EXPECT_EQ(Count(host::line::fossil::kExtendedLineControl), c.formatAlone ? 1 : 0);
    EXPECT_EQ(Count(kInit), 1);
  }
}

TEST_F(StartupTest, DriverThatDoesNotAnswerEndsWithExitCode5) {
  fossil.initAnswer = 0;
  WriteDoorSys("COM1:", "19200");
  EXPECT_EQ(ExitCodeOf([] { door::DoorStartup(); }), 5);
  EXPECT_EQ(Row(1), "error initializing fossil driver!");
  EXPECT_EQ(AttrAt(1, 1), 0x03);
  EXPECT_EQ(AttrAt(2, 1), 0x0B);
  EXPECT_TRUE(AlarmPlayedLast());
  // The close comes from the exit hook, which runs even though the driver never answered the init.
  EXPECT_EQ(fossil.Functions(), (std::vector<std::uint8_t>{kInit, kDeinit}));
}

TEST_F(StartupTest, LocalLoginRunNeverTouchesThePort) {
  door::SetCommandLine({"/L"});
  WriteDoorSys("COM1:", "19200");  // there, but not read
  keyboard.Type("Jane\r");
  door::DoorStartup();
  EXPECT_TRUE(kit::CallerInfo.localMode);
  EXPECT_EQ(kit::CallerInfo.userName, "Jane");
  // The exit is part of the check: the hook must also leave the port alone in a local run.
  EXPECT_EQ(ExitNow(), 0);
  EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(StartupTest, DropFileWithPortZeroIsALocalRun) {
  WriteDoorSys("COM0:", "19200");
  door::DoorStartup();
  EXPECT_EQ(ExitNow(), 0);
  EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(StartupTest, StopsBeforeTheDropFileCloseThePortAnyway) {
  std::filesystem::remove(directory / "DOOR.CFG");
  EXPECT_EQ(ExitCodeOf([] { door::DoorStartup(); }), 1);
  // The hook is in place before the config is read, and at that point the run does not yet count
  // as local. The port closed is 0 since no drop file has named another.
  EXPECT_EQ(fossil.Functions(), std::vector<std::uint8_t>{kDeinit});
  EXPECT_EQ(fossil.calls[0].port, 0);
}

TEST_F(StartupTest, MissingDropFileEndsWithExitCode4) {
  // The fixture writes no DOOR.SYS, so the config is read and the search for the drop file fails.
  EXPECT_EQ(ExitCodeOf([] { door::DoorStartup(); }), 4);
  EXPECT_EQ(Row(1), "unable to find C:\\BBS\\DOOR.SYS");
}

TEST_F(StartupTest, LeavesAClearedScreenWithTheStatusBar) {
  door::SetCommandLine({"-l"});
  keyboard.Type("Jane\r");
  door::DoorStartup();
  // Blank rows prove that the login screen was erased after the name was read.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_NE(ScreenRow(25).find("Jane"), std::string::npos);
  EXPECT_NE(ScreenRow(25).find("999"), std::string::npos);
  const pc::TextScreen& s = pc::Screen();
  // The window ends above row 25, which keeps door output off the status bar.
  EXPECT_EQ(s.windowBottom, 24);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_EQ(s.cursorRow, 1);
}

TEST_F(StartupTest, StatusBarDisabledLeavesTheWholeScreen) {
  kit::DoorSettings.statusBarEnabled = false;
  door::SetCommandLine({"/L"});
  keyboard.Type("\r");
  door::DoorStartup();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_EQ(pc::Screen().windowBottom, 25);
}

TEST_F(StartupTest, StartTimesAreTakenBeforeTheCallerIsKnown) {
  door::SetCommandLine({"/L"});
  keyboard.Type("\r");
  door::DoorStartup();
  EXPECT_EQ(kit::CallerInfo.doorStartTime.hour, 10);
  EXPECT_EQ(kit::CallerInfo.doorStartTime.minute, 0);
  EXPECT_EQ(kit::DoorState.lastActivityTime.hour, 10);
  EXPECT_EQ(kit::DoorState.shownMinutesLeft, 0);  // refreshed by the first time check
  EXPECT_EQ(kit::CallerInfo.nodeNumber, 1);
  EXPECT_EQ(kit::DoorSettings.sysopName, "The Sysop");
  EXPECT_EQ(kit::CallerInfo.userName, "The Sysop");
}

}  // namespace
