#include <algorithm>
#include <cstdlib>
#include <vector>

#include "door/startup.h"
#include "kit/settings.h"
#include "support/fixture.h"

namespace {

using SettingsTest = testing_support::DoorTest;

TEST_F(SettingsTest, DoorKitInitSetsEveryDefault) {
  door::DoorKitInit();
  const kit::DoorSettingsRecord& s = kit::DoorSettings;
  EXPECT_EQ(s.configFileName, "DOOR.CFG");
  EXPECT_EQ(s.programName, "Generic Door");
  EXPECT_EQ(s.chatLocalForeground, 15);
  EXPECT_EQ(s.chatLocalBackground, 0);
  EXPECT_EQ(s.chatRemoteForeground, 7);
  EXPECT_EQ(s.chatRemoteBackground, 0);
  EXPECT_EQ(s.statusBarBackground, 1);
  EXPECT_EQ(s.statusBarFrame, 8);
  EXPECT_EQ(s.statusBarText, 7);
  EXPECT_EQ(s.statusBarHotkey, 15);
  EXPECT_TRUE(s.statusBarEnabled);
  EXPECT_EQ(s.pausedPrompt, "|08[|03p|11aused|08]");
  EXPECT_EQ(s.morePrompt, "|08-|07- M|15ore [Y/n]?");
  EXPECT_EQ(s.editFieldBackground, 7);
  EXPECT_EQ(s.timeUpMessage, "|07S|15orry, time's up!  |07R|15eturning to BBS ...");
  EXPECT_EQ(s.inactivityMessage, "|03i|11nactivity |03t|11imeout, hanging up ...");
  EXPECT_EQ(s.inactivityMinutes, 5);
  EXPECT_EQ(s.kickMessage, "|08% |07returning to bbs |08%");
  EXPECT_EQ(s.yesSelectedBar, "|00|B7 Yes |B0|08 No ");
  EXPECT_EQ(s.noSelectedBar, "|08|B0 Yes |B7|00 No |B0|07");
  EXPECT_EQ(s.sysopName, "SysOp");
  EXPECT_EQ(s.bbsName, "BBS");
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
  EXPECT_EQ(ExitCodeOf([] { host::Exit(0); }), 0);
  // The hook closes the port of a remote run: FOSSIL function 05h.
  const std::vector<std::uint8_t> functions = fossil.Functions();
  EXPECT_EQ(std::count(functions.begin(), functions.end(), 0x05), 1);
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
