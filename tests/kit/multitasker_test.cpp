/*
 * Checks how the kit finds out which multitasker it runs under and which interrupt it then uses to
 * give up its time slice. A probe takes the place of the DOS interrupts: it records each call and
 * answers with the values a test has set. Detection goes through its checks in a fixed order and
 * stops at the first that answers, leaving the result in kit::MultitaskerKind, which decides the
 * call ReleaseTimeSlice makes. Tests clear the probe's record between the two steps to see the
 * idle call by itself.
 */
#include "kit/multitasker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/loop/dos.h"
#include "support/dos_probe.h"
#include "support/fixture.h"

namespace {

using testing_support::DosProbe;

class MultitaskerTest : public testing_support::DoorTest {
 protected:
  // The base set-up has to be called by hand, since this override replaces it. The probe goes in
  // after it and before any test body, so the test's interrupts all reach the probe.
  void SetUp() override {
    DoorTest::SetUp();
    host::loop::SetDosInterrupts(&dos);
  }

  // The calls as "vector:AX", with BX, CX and DX where they are set.
  std::vector<std::string> Calls() const {
    // A register that is zero is left out, so a call that sets it to zero reads the same as one
    // that does not use it.
    std::vector<std::string> calls;
    for (const DosProbe::CallRecord& c : dos.calls) {
      char text[48];
      std::snprintf(text, sizeof text, "%02X:%04X", c.vector, c.regs.ax);
      std::string call = text;
      if (c.regs.bx) call += " bx=" + Hex(c.regs.bx);
      if (c.regs.cx) call += " cx=" + Hex(c.regs.cx);
      if (c.regs.dx) call += " dx=" + Hex(c.regs.dx);
      calls.push_back(call);
    }
    return calls;
  }

  static std::string Hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
  }

  DosProbe dos;
};

TEST_F(MultitaskerTest, PlainDosRunsEveryCheckInOrderAndIdlesWithInt28) {
  kit::DetectMultitasker();
  EXPECT_EQ(kit::MultitaskerKind, kit::PlainDos);
  // No answers are set, so no check succeeds and all five are seen, in the order that decides
  // which environment wins.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"21:2B01 cx=4445 dx=5351", "21:E400", "2F:1600", "21:3001", "2F:7A00"}));
  dos.calls.clear();
  for (int pass = 0; pass < 3; ++pass) kit::ReleaseTimeSlice();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"28:0000", "28:0000", "28:0000"}));
}

TEST_F(MultitaskerTest, NothingIsReleasedBeforeDetection) {
  kit::ReleaseTimeSlice();
  EXPECT_TRUE(dos.calls.empty());
}

struct Environment {
  const char* name;
  // Keyed by interrupt vector and AX; the value is what the probe returns in AL.
  std::vector<std::pair<std::pair<std::uint8_t, std::uint16_t>, std::uint8_t>> answers;
  std::uint8_t kind;
  std::size_t checks;  // installation checks made
  const char* idleCall;
};

class EnvironmentTest : public MultitaskerTest, public ::testing::WithParamInterface<Environment> {};

TEST_P(EnvironmentTest, TheFirstCheckThatAnswersDecidesTheIdleCall) {
  // The answers must be in place before detection, which makes its checks just once here.
  for (const auto& [call, al] : GetParam().answers) dos.answers[call] = al;
  kit::DetectMultitasker();
  EXPECT_EQ(kit::MultitaskerKind, GetParam().kind);
  EXPECT_EQ(dos.calls.size(), GetParam().checks);
  dos.calls.clear();
  kit::ReleaseTimeSlice();
  EXPECT_EQ(Calls(), std::vector<std::string>{GetParam().idleCall});
}

// The count of checks shows where detection stopped. DesqViewInsideWindows would answer the third
// check too, but the first has already decided, so one call is made. OS/2 is taken at AL 10 and
// 20, whereas 30 falls through to the fifth check and ends as plain DOS.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EnvironmentTest,
    ::testing::Values(
        Environment{
            "DesqViewInsideWindows", {{{0x21, 0x2B01}, 0x00}, {{0x2F, 0x1600}, 0x03}}, kit::DesqView, 1, "15:1000"},
        Environment{"DoubleDos", {{{0x21, 0xE400}, 0x01}}, kit::DoubleDos, 2, "21:EE01"},
        Environment{"WindowsEnhanced", {{{0x2F, 0x1600}, 0x04}}, kit::WindowsEnhanced, 3, "2F:1680"},
        Environment{"WindowsStandardModeDoesNotCount", {{{0x2F, 0x1600}, 0x80}}, kit::PlainDos, 5, "28:0000"},
        Environment{"Os2Version10", {{{0x21, 0x3001}, 10}}, kit::Os2Box, 4, "2F:1680"},
        Environment{"Os2Version20", {{{0x21, 0x3001}, 20}, {{0x2F, 0x7A00}, 0xFF}}, kit::Os2Box, 4, "2F:1680"},
        Environment{"OtherVersionFallsThrough", {{{0x21, 0x3001}, 30}}, kit::PlainDos, 5, "28:0000"},
        Environment{"Ipx", {{{0x2F, 0x7A00}, 0xFF}}, kit::IpxDriver, 5, "7A:0000 bx=000A"},
        Environment{"IpxOnlyOnFF", {{{0x2F, 0x7A00}, 0x01}}, kit::PlainDos, 5, "28:0000"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
