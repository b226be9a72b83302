#pragma once
// A door in the middle of its run: a caller with time left, the clock at
// noon, the colours at light grey on black.
#include <string>

#include "door/settings.h"
#include "screen/console.h"
#include "support/fixture.h"

namespace terminal_tests {

constexpr char kEsc = '\x1b';

class RunningDoorTest : public testing_support::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door::CallerInfo.timeLeftMinutes = 60;
    door::DoorSettings.inactivityMinutes = 5;
    clock.Set(12, 0, 0);
    door::CallerInfo.doorStartTime = clock.Now();
    door::DoorState.lastActivityTime = clock.Now();
    screen::TextAttribute = 0x07;
  }

  // A caller's text with "^" standing for ESC, to keep the tables readable.
  static std::string Esc(std::string text) {
    for (char& ch : text)
      if (ch == '^') ch = kEsc;
    return text;
  }
};

}  // namespace terminal_tests
