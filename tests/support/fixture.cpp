#include "support/fixture.h"

#include "door/multitasker.h"
#include "door/settings.h"
#include "door/startup.h"
#include "editor/score_file.h"
#include "host/dos.h"
#include "host/screen.h"
#include "screen/ansi.h"
#include "screen/console.h"
#include "serial/fossil.h"

namespace testing_support {

void DoorTest::SetUp() {
  host::ResetScreen();
  screen::AnsiInit();
  door::ResetDoorRecords();
  editor::Editor = editor::ScoreEditorState{};
  serial::fossilPort = 0;
  door::ResetMultitasker();
  door::SetCommandLine({});
  host::SetClock(&clock);
  host::SetKeyboard(&keyboard);
  host::SetFossilDriver(&fossil);
  host::SetExitThrowsForTests(true);
  host::ResetExitHookForTests();
  host::RegisterExitHook(nullptr);
}

void DoorTest::TearDown() {
  host::SetClock(nullptr);
  host::SetKeyboard(nullptr);
  host::SetFossilDriver(nullptr);
  host::SetDosInterrupts(nullptr);
  host::RegisterExitHook(nullptr);
}

std::string DoorTest::ScreenRow(int row) {
  std::string text;
  for (const host::Cell& cell : host::Screen().cells[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

std::uint8_t DoorTest::AttrAt(int column, int row) { return host::Screen().cells[row - 1][column - 1].attr; }
std::uint8_t DoorTest::CharAt(int column, int row) { return host::Screen().cells[row - 1][column - 1].ch; }

}  // namespace testing_support
