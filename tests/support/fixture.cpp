/*
 * Puts the program's global state back to its start and lends the host the fixture's own clock,
 * keyboard and FOSSIL doubles for one test.
 */
#include "support/fixture.h"

#include "editor/program_state.h"
#include "host/loop/host_state.h"
#include "pc/screen.h"

namespace testing_support {

void DoorTest::SetUp() {
  editor::ResetProgramState();
  host::SetClock(&clock);
  host::SetKeyboard(&keyboard);
  host::SetFossilDriver(&fossil);
  // Ending the program then throws host::ProgramExit, which ExitCodeOf catches to return the code.
  host::SetExitThrowsForTests(true);
}

void DoorTest::TearDown() { host::ResetHostState(); }

std::string DoorTest::ScreenRow(int row) {
  std::string text;
  for (const host::Cell& cell : host::Screen().cells[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

std::uint8_t DoorTest::AttrAt(int column, int row) { return host::Screen().cells[row - 1][column - 1].attr; }
std::uint8_t DoorTest::CharAt(int column, int row) { return host::Screen().cells[row - 1][column - 1].ch; }

}  // namespace testing_support
