#pragma once
// The yes/no selector, drawn on both screens.

namespace terminal {

// The choice the user settles on with Enter, Y or N; the cursor keys and the
// space bar switch between the two.
bool DoorYesNo(bool initialYes);

}  // namespace terminal
