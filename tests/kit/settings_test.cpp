#include "kit/settings.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "door/startup.h"
#include "host/line/fossil_driver.h"
#include "host/os/clock.h"
#include "support/fixture.h"
#include "terminal/status_bar.h"

namespace {

using namespace host::line::fossil;

using SettingsTest = testing_support::DoorTest;

// The defaults as a door that changes none of them shows them: its name in
// the middle of the status bar, the bar's colours. The chat colours, the
// messages, the inactivity limit, the yes/no bars and the edit field's colour
// are seen by the tests of the terminal, which run with these defaults.
TEST_F(SettingsTest, AnUnchangedKitShowsItsNameAndColoursOnTheStatusBar) {
  door::DoorKitInit();
  kit::CallerInfo.userName = "JOHN";
  kit::CallerInfo.timeLeftMinutes = 60;
  kit::NoteDoorStart();
  ASSERT_TRUE(kit::DoorSettings.statusBarEnabled);
  terminal::ShowStatusBar(true);
  EXPECT_EQ(ScreenRow(25).substr(32, 12), "Generic Door");
  EXPECT_EQ(AttrAt(33, 25), 0x17) << "text light grey on blue";
  EXPECT_EQ(AttrAt(2, 25), 0x18) << "frame dark grey";
  EXPECT_EQ(AttrAt(3, 25), 0x1F) << "hotkeys white";
  EXPECT_EQ(kit::DoorSettings.configFileName, "DOOR.CFG");
}

// Defaults that no run of the editor shows: the names the configuration file
// replaces, and the prompts of the kit's other doors.
TEST_F(SettingsTest, NamesAndPromptsBeforeTheConfigurationIsRead) {
  door::DoorKitInit();
  const kit::DoorSettingsRecord& s = kit::DoorSettings;
  EXPECT_EQ(s.sysopName, "SysOp");
  EXPECT_EQ(s.bbsName, "BBS");
  EXPECT_EQ(s.pausedPrompt, "|08[|03p|11aused|08]");
  EXPECT_EQ(s.morePrompt, "|08-|07- M|15ore [Y/n]?");
}

TEST_F(SettingsTest, DoorKitInitClearsTheHelpBarAndLeavesTheCallerAlone) {
  kit::DoorState.helpBarShown = true;
  kit::CallerInfo.userName = "Somebody";
  kit::CallerInfo.nodeNumber = 3;
  door::DoorKitInit();
  EXPECT_FALSE(kit::DoorState.helpBarShown);
  EXPECT_EQ(kit::CallerInfo.userName, "Somebody");
  EXPECT_EQ(kit::CallerInfo.nodeNumber, 3);
}

TEST_F(SettingsTest, DoorKitInitRegistersTheExitHook) {
  door::DoorKitInit();
  kit::CallerInfo.localMode = false;
  EXPECT_EQ(ExitCodeOf([] { host::os::Exit(host::os::ExitCode::ended); }), 0);
  // The hook closes the port of a remote run: FOSSIL function 05h.
  const std::vector<std::uint8_t> functions = fossil.Functions();
  EXPECT_EQ(std::count(functions.begin(), functions.end(), kDeinit), 1);
}

TEST_F(SettingsTest, TheRandomGeneratorIsSeededFromTheTimeOfDay) {
  clock.Set(13, 14, 15, 16);
  door::DoorKitInit();
  const int first = std::rand();
  door::DoorKitInit();
  EXPECT_EQ(std::rand(), first);
  clock.Set(13, 14, 15, 17);
  door::DoorKitInit();
  EXPECT_NE(std::rand(), first);
}

TEST_F(SettingsTest, ResetDoorRecordsZeroesAllThree) {
  door::DoorKitInit();
  kit::CallerInfo.localMode = true;
  kit::DoorState.shownMinutesLeft = 9;
  kit::ResetDoorRecords();
  EXPECT_EQ(kit::DoorSettings.programName, "");
  EXPECT_FALSE(kit::DoorSettings.statusBarEnabled);
  EXPECT_EQ(kit::DoorSettings.inactivityMinutes, 0);
  EXPECT_FALSE(kit::CallerInfo.localMode);
  EXPECT_EQ(kit::DoorState.shownMinutesLeft, 0);
}

}  // namespace
