#pragma once
// Puts every global record of the program back to its start state and
// installs the host doubles, so each test starts on a clean PC.
#include <gtest/gtest.h>

#include "support/doubles.h"

namespace testing_support {

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a statement that must end the program; returns its exit code.
  template <typename F>
  int ExitCodeOf(F&& f);

  // Row r (from 1) of the emulated screen as its characters.
  static std::string ScreenRow(int row);
  static std::uint8_t AttrAt(int column, int row);
  static std::uint8_t CharAt(int column, int row);

  FakeClock clock;
  ScriptedKeyboard keyboard;
  RecordingFossil fossil;
};

}  // namespace testing_support

#include "host/os/exit.h"

template <typename F>
int testing_support::DoorTest::ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const host::os::ProgramExit& e) {
    return e.code;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}
