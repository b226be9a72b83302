/*
 * Snapshots the emulated screen with its colour and interpreter state, and later writes that
 * snapshot back.
 */
#include "screen/console_copy.h"

#include <algorithm>

#include "screen/console.h"

namespace screen {

ConsoleCopy CopyConsole() { return {pc::Screen(), TextAttribute, AnsiCurrentState()}; }

void RestoreConsole(const ConsoleCopy& copy) {
  pc::TextScreen& now = pc::Screen();
  // The bounds are those of the window as it stands now; the copied window bounds are not put
  // back.
  for (int row = now.windowTop; row <= now.windowBottom; ++row)
    std::copy(&copy.screen.cells[row - 1][now.windowLeft - 1], &copy.screen.cells[row - 1][now.windowRight],
              &now.cells[row - 1][now.windowLeft - 1]);
  now.cursorColumn = copy.screen.cursorColumn;
  now.cursorRow = copy.screen.cursorRow;
  TextAttribute = copy.attribute;
  AnsiRestoreState(copy.ansi);
}

}  // namespace screen
