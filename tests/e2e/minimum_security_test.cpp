// DOOR_MIN_SECURITY on the built program: a caller below the minimum, from
// each type of drop file, is told in one line that the door is for sysops
// and the run ends with 0, logged, without STAKKA.DAT opened; a caller at or
// above it gets the editor, and so does a local login whatever the minimum.
// A value that is no level ends the run as a set-up fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "support/door_session.h"
#include "support/file_bytes.h"
#include "support/open_watch.h"
#include "support/plain_text.h"

namespace {

using testing_support::CallerKind;
using testing_support::DoorSession;
using testing_support::kTimeoutMs;
using testing_support::PlainText;
using testing_support::ReadBytes;
using testing_support::TempBbs;
using testing_support::WriteBytes;

constexpr int kMinimum = 50;

// Each drop file with the caller's security level where its type keeps it.
struct DropFileKind {
  const char* name;
  int type;
  const char* file;
  // The file for a caller of the level on the line handed over as the
  // descriptor.
  std::string (*text)(const std::string& level, const std::string& handle);
};

const DropFileKind kDropFiles[] = {
    {"Zelta", 1, "ZELTA1.SYS",
     [](const std::string& level, const std::string&) {
       return "7\r\nNight Owl\r\nOwl\r\nTulsa, OK\r\n\r\n59\r\n" + level +
              "\r\n\r\n\r\n1\r\n38400\r\n38400\r\n918 555-0142\r\n12-20-96\r\n";
     }},
    {"Dorinfo", 2, "DORINFO1.DEF",
     [](const std::string& level, const std::string&) {
       return "The BBS\r\nThe\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nNIGHT\r\nOWL\r\nTulsa, OK\r\n1\r\n" + level +
              "\r\n59\r\n";
     }},
    {"DoorSys", 3, "DOOR.SYS",
     [](const std::string& level, const std::string&) {
       return "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNight Owl\r\nTulsa, OK\r\n918 555-0142\r\n"
              "918 555-0199\r\nSECRET\r\n" +
              level + "\r\n212\r\n12-20-96\r\n3540\r\n59\r\n";
     }},
    {"Door32Sys", 4, "DOOR32.SYS",
     [](const std::string& level, const std::string& handle) {
       return "2\r\n" + handle + "\r\n38400\r\nMystic BBS 1.12\r\n7\r\nNight Owl\r\nOwl\r\n" + level +
              "\r\n59\r\n1\r\n1\r\n";
     }},
};

void SetUpCaller(const TempBbs& bbs, const DoorSession& door, const DropFileKind& kind, int level) {
  WriteBytes(bbs.Root() / "SKORPAD.CFG",
             std::to_string(kind.type) + "\r\nNODE1\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\nDATA\r\n");
  const std::string handle = std::to_string(door.caller.InheritedFds().at(0).first);
  WriteBytes(bbs.Root() / "NODE1" / kind.file, kind.text(std::to_string(level), handle));
}

std::string LogOf(const TempBbs& bbs) { return ReadBytes(bbs.Root() / "door.log"); }

class MinimumSecurityTest : public ::testing::TestWithParam<std::tuple<DropFileKind, int>> {};

TEST_P(MinimumSecurityTest, TurnsAwayOnlyCallersBelowIt) {
  const auto& [kind, level] = GetParam();
  TempBbs bbs;
  DoorSession door(CallerKind::telnet);
  SetUpCaller(bbs, door, kind, level);
  testing_support::OpenWatch scores({bbs.Root() / "DATA"});
  ASSERT_EQ(scores.Error(), "");
  door.Start(bbs, {"DOOR_MIN_SECURITY=" + std::to_string(kMinimum), "DOOR_LOG=" + (bbs.Root() / "door.log").string()});
  if (level >= kMinimum) {
    ASSERT_TRUE(door.PumpToPrompt(kTimeoutMs)) << PlainText(door.caller.Shown());
    door.caller.Type("\x1b");
    EXPECT_EQ(door.Finish(kTimeoutMs).exitCode, 0);
    EXPECT_TRUE(scores.Touched());
    return;
  }
  EXPECT_EQ(door.Finish(kTimeoutMs).exitCode, 0);
  const std::string shown = PlainText(door.caller.Shown());
  EXPECT_NE(shown.find("this door is for sysops only.\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(" of "), std::string::npos) << "no editor: " << shown;
  EXPECT_FALSE(scores.Touched()) << "STAKKA.DAT was opened";
  EXPECT_NE(LogOf(bbs).find("end: security level " + std::to_string(level) +
                            " below DOOR_MIN_SECURITY=50: the door is for sysops, exit code 0"),
            std::string::npos)
      << LogOf(bbs);
}

INSTANTIATE_TEST_SUITE_P(DropFilesAndLevels, MinimumSecurityTest,
                         ::testing::Combine(::testing::ValuesIn(kDropFiles),
                                            ::testing::Values(0, kMinimum - 1, kMinimum, kMinimum + 1)),
                         [](const auto& caseInfo) {
                           const int level = std::get<1>(caseInfo.param);
                           return std::string(std::get<0>(caseInfo.param).name) +
                                  (level < kMinimum    ? "Below"
                                   : level == kMinimum ? "At"
                                                       : "Above") +
                                  std::to_string(level);
                         });

// The sysop at the console always gets in, whatever the minimum.
TEST(MinimumSecurityLocalTest, ALocalLoginAlwaysPasses) {
  TempBbs bbs;
  DoorSession door;
  door.Start(bbs, {"DOOR_MIN_SECURITY=65535"}, {SKORPAD_BINARY, "/L"});
  ASSERT_TRUE(door.Pump([&] { return door.LocalScreen()->RowText(5).find("enter your name") != std::string::npos; },
                        kTimeoutMs));
  door.console->Write("\r");
  ASSERT_TRUE(
      door.Pump([&] { return door.LocalScreen()->RowText(4).find("1 of 28") != std::string::npos; }, kTimeoutMs))
      << door.console->Output();
  door.console->Write("\x1b");
  EXPECT_EQ(door.Finish(kTimeoutMs).exitCode, 0);
}

// A value that is no security level ends every run, a local one too, with
// the report naming the setting and exit code 5; an empty one sets no
// minimum.
TEST(MinimumSecuritySettingTest, AValueThatIsNoLevelEndsTheRun) {
  TempBbs bbs;
  for (const char* value : {"abc", "-1", "65536", " 50", "50x"}) {
    for (const bool local : {false, true}) {
      if (local && value != std::string("abc")) continue;
      SCOPED_TRACE(std::string(value) + (local ? " /L" : ""));
      DoorSession door(CallerKind::telnet);
      SetUpCaller(bbs, door, kDropFiles[2], 0);
      door.Start(bbs, {std::string("DOOR_MIN_SECURITY=") + value},
                 local ? std::vector<std::string>{SKORPAD_BINARY, "/L"} : std::vector<std::string>{SKORPAD_BINARY});
      EXPECT_EQ(door.Finish(kTimeoutMs).exitCode, 5);
      EXPECT_NE(door.FinalScreenText().find(std::string("unknown DOOR_MIN_SECURITY value ") + value +
                                            " (a security level from 0 to 65535)!"),
                std::string::npos)
          << door.FinalScreenText();
    }
  }
  DoorSession door(CallerKind::telnet);
  SetUpCaller(bbs, door, kDropFiles[2], 0);
  door.Start(bbs, {"DOOR_MIN_SECURITY="});
  EXPECT_TRUE(door.PumpToPrompt(kTimeoutMs)) << PlainText(door.caller.Shown());
  door.caller.Type("\x1b");
  EXPECT_EQ(door.Finish(kTimeoutMs).exitCode, 0);
}

}  // namespace
