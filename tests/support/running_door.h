#pragma once
// A door in the middle of its run: a caller with time left, the clock at
// noon, the colours at light grey on black.
#include <string>

#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/console.h"
#include "support/fixture.h"
#include "support/vterm_screen.h"

namespace testing_support {

constexpr char kEsc = '\x1b';

class RunningDoorTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    kit::CallerInfo.timeLeftMinutes = 60;
    kit::DoorSettings.inactivityMinutes = 5;
    clock.Set(12, 0, 0);
    kit::NoteDoorStart();
    screen::TextAttribute = 0x07;
  }

  // The caller's terminal, rendered by an independent emulator from the
  // bytes it received, shows what the local screen shows, cell for cell,
  // colours and cursor included.
  void ExpectCallerSeesTheLocalScreen() {
    VtermScreen caller;
    caller.FeedCp437(fossil.sent);
    EXPECT_EQ(DifferencesFromScreen(caller, pc::Screen()), "");
    EXPECT_EQ(caller.CursorColumn(), pc::Screen().cursorColumn);
    EXPECT_EQ(caller.CursorRow(), pc::Screen().cursorRow);
  }

  // A caller's text with "^" standing for ESC, to keep the tables readable.
  static std::string Esc(std::string text) {
    for (char& ch : text)
      if (ch == '^') ch = kEsc;
    return text;
  }
};

}  // namespace testing_support
