/*
 * Exercises LoadEditorConfig against files on disk: a test writes SKORPAD.CFG and, where needed, a
 * score file into the fixture's directory, runs the load, then looks at the shared Editor object
 * or the local screen. The fifth configuration line is the data path, so most contents are
 * kDoorLines plus one line. Success fills dataPath, recordCount and currentNumber; failure ends
 * the program with code 2 or 3 and leaves a report from row 1 on.
 */
#include "editor/editor_config.h"

#include <string>

#include "editor/commands.h"
#include "editor/editor_screen.h"
#include "editor/score_file.h"
#include "pc/screen.h"
#include "support/file_fixture.h"
#include "support/score_records.h"

namespace {

using editor::Editor;

const std::string kDoorLines = "1\r\nC:\\BBS\r\nThe Sysop\r\nThe BBS\r\n";

class EditorConfigTest : public testing_support::FileTest {
 protected:
  void WriteScores(const std::string& relativePath, int records) {
    WriteFile(relativePath, std::string(testing_support::ScoreFileSize(records), '\0'));
  }

  // Runs LoadEditorConfig, which must end the program with the code: 2 for
  // a missing data path, 3 for a missing score file.
  void ExpectReport(const std::string& lines, int code) {
    EXPECT_EQ(ExitCodeOf([] { editor::LoadEditorConfig(); }), code) << lines;
  }

  // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
  // empty string.
  static std::string Trimmed(int row) {
    std::string text = ScreenRow(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  void ExpectMissingDataPathReport() {
    EXPECT_EQ(Trimmed(1), "Error - Zandrell DATA path not found in SKORPAD.CFG");
    EXPECT_EQ(Trimmed(2), "Please add a fifth line to the .CFG file with your Zandrell DATA path");
    EXPECT_EQ(Trimmed(3), "ex: C:\\ZANDRELL\\DATA");
    // No line end after the last line.
    EXPECT_EQ(pc::Screen().cursorRow, 3);
    // The last line has 20 characters, so the cursor stands in column 21.
    EXPECT_EQ(pc::Screen().cursorColumn, 21);
  }

  void ExpectMissingScoreFileReport() {
    EXPECT_EQ(Trimmed(1), "Error - STAKKA.DAT not found.");
    EXPECT_EQ(Trimmed(2), "Please check your fifth line in SKORPAD.CFG and make sure it is correct.");
    EXPECT_EQ(pc::Screen().cursorRow, 2);
    EXPECT_EQ(pc::Screen().cursorColumn, 73);
  }
};

TEST_F(EditorConfigTest, ReadsTheDataPathAndCountsTheScores) {
  WriteFile("SKORPAD.CFG", kDoorLines + "C:\\ZANDRELL\\DATA\r\nline six\r\n");
  WriteScores("zandrell/data/stakka.dat", 12);
  editor::LoadEditorConfig();
  EXPECT_EQ(Editor.dataPath, "C:\\ZANDRELL\\DATA");
  EXPECT_EQ(Editor.recordCount, 12);
  EXPECT_EQ(Editor.currentNumber, 1);
}

TEST_F(EditorConfigTest, ReadsAnLfOnlyConfiguration) {
  WriteFile("skorpad.cfg", "1\nC:\\BBS\nThe Sysop\nThe BBS\nC:\\DATA\n");
  WriteScores("data/STAKKA.DAT", 3);
  editor::LoadEditorConfig();
  EXPECT_EQ(Editor.dataPath, "C:\\DATA");
  EXPECT_EQ(Editor.recordCount, 3);
}

TEST_F(EditorConfigTest, OnlyOneTrailingBackslashIsRemoved) {
  struct Case {
    std::string line;
    std::string dataPath;
  };
  WriteScores("data/stakka.dat", 1);
  // The third case leaves C: as the path, which needs a score file at the root of the drive.
  WriteScores("stakka.dat", 1);
  const Case cases[] = {
      {"C:\\DATA\\", "C:\\DATA"},
      {"C:\\DATA\\\\", "C:\\DATA\\"},
      {"C:\\", "C:"},
  };
  for (const Case& c : cases) {
    WriteFile("SKORPAD.CFG", kDoorLines + c.line + "\r\n");
    editor::LoadEditorConfig();
    EXPECT_EQ(Editor.dataPath, c.dataPath) << c.line;
    EXPECT_EQ(Editor.recordCount, 1) << c.line;
  }
}

TEST_F(EditorConfigTest, ALongFifthLineIsCutBeforeTheBackslashTest) {
  // 256 characters: 3 for the root, 251 letters, two backslashes. Cut to 255 and then stripped of
  // one backslash, 254 remain; stripped first, 255 would remain with a backslash at the end.
  const std::string line = "C:\\" + std::string(251, 'd') + "\\\\";
  WriteFile("SKORPAD.CFG", kDoorLines + line + "\r\n");
  ExpectReport(line, 3);
  EXPECT_EQ(Editor.dataPath, line.substr(0, 254));
}

TEST_F(EditorConfigTest, WithoutAFifthLineTheDataPathReportEndsTheProgram) {
  // Four lines, the same without the final line end, and a 0x1A byte ahead of the fifth line,
  // which then does not count. The literal is split after \x1A because the C of the path would
  // otherwise be read as another hexadecimal digit.
  for (const std::string& content :
       {kDoorLines, kDoorLines.substr(0, kDoorLines.size() - 2), kDoorLines + "\x1A" + "C:\\DATA\r\n"}) {
    WriteFile("SKORPAD.CFG", content);
    pc::ResetScreen();
    ExpectReport(content, 2);
    ExpectMissingDataPathReport();
  }
}

TEST_F(EditorConfigTest, AScoreFileThatIsNotThereEndsTheProgram) {
  WriteScores("data/stakka.dat/inner", 1);  // STAKKA.DAT is a directory there
  for (const char* line : {"C:\\NOWHERE", "C:\\DATA", "C:\\DATA "}) {
    WriteFile("SKORPAD.CFG", kDoorLines + line + "\r\n");
    pc::ResetScreen();
    ExpectReport(line, 3);
    ExpectMissingScoreFileReport();
  }
}

}  // namespace
