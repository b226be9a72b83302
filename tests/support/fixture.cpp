/*
 * Resets the program's state and installs the test's own clock, keyboard and FOSSIL driver before
 * each test, and resets the host state after it. A derived fixture that overrides SetUp must call
 * this one first.
 */
#include "support/fixture.h"

#include "editor/program_state.h"
#include "host/loop/host_state.h"
#include "pc/screen.h"
#include "terminal/input.h"
#include "terminal/sysop_keys.h"

namespace testing_support {

void DoorTest::SetUp() {
  editor::ResetProgramState();
  host::os::SetClock(&clock);
  host::sysop::SetKeyboard(&keyboard);
  host::line::SetFossilDriver(&fossil);
  // An exit then arrives as an exception that ExitCodeOf can catch, and the test process lives on.
  host::os::SetExitThrowsForTests(true);
  // As the kit's start-up wires them.
  terminal::RegisterSysopKeys(terminal::HandleSysopKey);
}

void DoorTest::TearDown() { host::loop::ResetHostState(); }

std::string DoorTest::ScreenRow(int row) {
  std::string text;
  // Rows and columns count from 1, the cell array from 0.
  for (const pc::Cell& cell : pc::Screen().cells[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

std::uint8_t DoorTest::AttrAt(int column, int row) { return pc::Screen().cells[row - 1][column - 1].attr; }
std::uint8_t DoorTest::CharAt(int column, int row) { return pc::Screen().cells[row - 1][column - 1].ch; }

}  // namespace testing_support
