#pragma once
// A door in the middle of its run: a caller with time left, the clock at
// noon, the colours at light grey on black.
#include <algorithm>
#include <string>
#include <string_view>

#include "door/settings.h"
#include "host/screen.h"
#include "screen/console.h"
#include "support/fixture.h"
#include "support/vterm_screen.h"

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

  // The caller's terminal, rendered by an independent emulator from the
  // bytes it received, shows what the local screen shows, cell for cell,
  // colours and cursor included.
  void ExpectCallerSeesTheLocalScreen() {
    if (!testing_support::VtermScreen::Available()) GTEST_SKIP() << "libvterm is not installed";
    testing_support::VtermScreen caller;
    FeedCaller(caller, fossil.sent);
    EXPECT_EQ(testing_support::DifferencesFromScreen(caller, host::Screen()), "");
    EXPECT_EQ(caller.CursorColumn(), host::Screen().cursorColumn);
    EXPECT_EQ(caller.CursorRow(), host::Screen().cursorRow);
  }

  // Feeds the caller's bytes to the emulator. ESC [ s and ESC [ u, which BBS
  // terminals take as saving and restoring the cursor position, are carried
  // out here: libvterm reads ESC [ s as setting the margins, which homes the
  // cursor.
  static void FeedCaller(testing_support::VtermScreen& caller, const std::string& bytes) {
    const std::string save = "\x1b[s", restore = "\x1b[u";
    int savedColumn = 1, savedRow = 1;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t next = std::min(bytes.find(save, at), bytes.find(restore, at));
      caller.FeedCp437(std::string_view(bytes).substr(at, next - at));
      if (next == std::string::npos) break;
      if (bytes.compare(next, save.size(), save) == 0) {
        savedColumn = caller.CursorColumn();
        savedRow = caller.CursorRow();
      } else {
        caller.FeedCp437("\x1b[" + std::to_string(savedRow) + ";" + std::to_string(savedColumn) + "H");
      }
      at = next + save.size();
    }
  }

  // A caller's text with "^" standing for ESC, to keep the tables readable.
  static std::string Esc(std::string text) {
    for (char& ch : text)
      if (ch == '^') ch = kEsc;
    return text;
  }
};

}  // namespace terminal_tests
