#pragma once
// Door tests that read real files in a fresh temporary directory (also drive
// C:), with the kit's defaults set as at program start.
#include <algorithm>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/local_login.h"
#include "door/startup.h"
#include "kit/settings.h"
#include "support/file_fixture.h"

namespace testing_support {

class DoorFilesTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    door::DoorKitInit();
  }

  // The lines joined, each ended by the given line end.
  static std::string Lines(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + lineEnd;
    return text;
  }

  // Whether the alarm tune (five tones, 450 ms) was the last thing played.
  bool AlarmPlayedLast() const {
    const std::vector<unsigned> tune{100, 100, 50, 100, 100};
    const std::vector<unsigned>& d = clock.delays;
    return d.size() >= tune.size() && std::equal(tune.begin(), tune.end(), d.end() - tune.size());
  }

  // A screen row without its trailing blanks.
  static std::string Row(int row) {
    std::string text = ScreenRow(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

}  // namespace testing_support
