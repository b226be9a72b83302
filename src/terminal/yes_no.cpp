#include "skorpad/yes_no.h"

#include <string>

#include "host/watch/node_socket.h"
#include "kit/settings.h"
#include "pc/pc_keys.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "util/text.h"

namespace terminal {

namespace {

constexpr std::uint8_t kFullBlock = 219;

// Redraws the bar of the choice over the saved position; the bar's last
// colour is left dark for the cells behind it.
void ShowChoice(bool yes) {
  RestoreCursor();
  DoorPrint(yes ? kit::DoorSettings.yesSelectedBar : kit::DoorSettings.noSelectedBar);
  SetForeground(0);
}

// Blanks the bar's cells and puts a black full block just behind them.
void PrepareBarArea() {
  SaveCursor();
  DoorWrite(std::string(util::StripPipeCodes(kit::DoorSettings.yesSelectedBar).size(), ' '));
  SetForeground(0);
  SetBackground(0);
  DoorWrite(std::string(1, static_cast<char>(kFullBlock)));
}

}  // namespace

bool DoorYesNo(bool initialYes) {
  const host::watch::NodeDoing doing("yes/no question");
  const std::uint8_t entryForeground = CurrentForeground();
  const std::uint8_t entryBackground = CurrentBackground();
  bool yes = initialYes;
  PrepareBarArea();
  ShowChoice(yes);
  std::uint8_t key = 0;
  do {
    key = util::UpperCaseChar(DoorGetKey());
    // A local extended key answers nothing by its scan code (Shift-F6 reads
    // as 'Y'); the cursor keys among them still move the bar.
    if (KeyFlags.localScanCode) key = 0;
    if (KeyFlags.keyLeft || KeyFlags.keyRight || key == ' ') {
      yes = !yes;
      ShowChoice(yes);
    }
    if (key == 'Y' || key == 'N') {
      yes = key == 'Y';
      ShowChoice(yes);
    }
  } while (key != pc::kEnter && key != 'Y' && key != 'N');
  SetColors(entryForeground, entryBackground);
  DoorNewLine();
  return yes;
}

}  // namespace terminal
