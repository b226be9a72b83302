#include "editor/score_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_fixture.h"
#include "util/file_helpers.h"

namespace {

using editor::Editor;

// One 44-byte record as the game writes it; the name field's bytes beyond
// the name are filled with the given byte.
std::string RecordBytes(const std::string& name, int level, int lines, int score, char filler) {
  std::string bytes(44, '\0');
  bytes[0] = static_cast<char>(name.size());
  std::string field(36, filler);
  field.replace(0, name.size(), name);
  bytes.replace(1, 36, field);
  bytes[37] = static_cast<char>(level);
  bytes[38] = static_cast<char>(lines & 0xFF);
  bytes[39] = static_cast<char>(lines >> 8);
  for (int i = 0; i < 4; ++i) bytes[40 + i] = static_cast<char>(static_cast<std::uint32_t>(score) >> (8 * i));
  return bytes;
}

std::string Nth(int n) {
  return RecordBytes("Player " + std::to_string(n), n, 1000 + n, static_cast<std::int32_t>(-70000LL * n), char('a' + n));
}

std::string Scores(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += Nth(n);
  return bytes;
}

// Record n (from 1) of a file's bytes.
std::string RecordOf(const std::string& file, int n) { return file.substr(44 * (n - 1), 44); }

class ScoreFileTest : public testing_support::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    Editor.dataPath = "C:\\DATA";
  }
  void TearDown() override {
    if (Editor.scoreFile.fd) host::CloseRecordFile(Editor.scoreFile);
    FileTest::TearDown();
  }

  void WriteScores(const std::string& bytes) { WriteFile("data/stakka.dat", bytes); }
  std::string FileBytes() { return ReadFile("data/stakka.dat"); }

  // Start-up and the first read of the command loop.
  void StartEditing(const std::string& bytes) {
    WriteScores(bytes);
    editor::CountScoreRecords();
    editor::OpenScoreFile();
    editor::ReadRecordNumber(Editor.currentNumber);
  }

  void ExpectCurrent(int n) {
    EXPECT_EQ(Editor.currentNumber, n);
    EXPECT_EQ(Editor.currentRecord.name, "Player " + std::to_string(n));
    EXPECT_EQ(Editor.currentRecord.level, n);
    EXPECT_EQ(Editor.currentRecord.lines, 1000 + n);
    EXPECT_EQ(Editor.currentRecord.score, -70000 * n);
    EXPECT_EQ(host::RecordPosition(Editor.scoreFile), n);
  }
};

TEST_F(ScoreFileTest, TheCountIsTheNumberOfWholeRecords) {
  for (int count : {1, 10, 28}) {
    WriteScores(Scores(count));
    Editor.currentNumber = 5;
    editor::CountScoreRecords();
    EXPECT_EQ(Editor.recordCount, count);
    EXPECT_EQ(Editor.currentNumber, 1);
    EXPECT_LT(Editor.scoreFile.fd.get(), 0) << "the file is closed after the count";
  }
}

TEST_F(ScoreFileTest, AnEmptyFileOrATrailingPartialRecordStopsWithError100) {
  for (const std::string& bytes : {std::string(), Scores(3) + std::string(20, 'x')}) {
    WriteScores(bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ExitCodeOf([] { editor::CountScoreRecords(); }), 100);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Runtime error 100 at "), std::string::npos);
    host::CloseRecordFile(Editor.scoreFile);
  }
}

TEST_F(ScoreFileTest, SteppingReadsTheNeighboursAndLeavesAnUnchangedFileAlone) {
  StartEditing(Scores(5));
  ExpectCurrent(1);
  editor::ReadNextRecord();
  ExpectCurrent(2);
  editor::ReadNextRecord();
  ExpectCurrent(3);
  editor::ReadPreviousRecord();
  ExpectCurrent(2);
  EXPECT_EQ(FileBytes(), Scores(5));
}

TEST_F(ScoreFileTest, AChangedRecordIsWrittenToItsPlaceWhenTheEditorStepsAway) {
  StartEditing(Scores(5));
  editor::ReadNextRecord();
  Editor.currentRecord.lines = 7;
  Editor.recordChanged = true;
  editor::ReadNextRecord();
  EXPECT_FALSE(Editor.recordChanged);
  Editor.currentRecord.score = 5;
  Editor.recordChanged = true;
  editor::ReadPreviousRecord();
  EXPECT_EQ(Editor.currentRecord.lines, 7);

  std::string expected = Scores(5);
  expected.replace(44, 44, RecordBytes("Player 2", 2, 7, -140000, 'c'));
  expected.replace(88, 44, RecordBytes("Player 3", 3, 1003, 5, 'd'));
  EXPECT_EQ(FileBytes(), expected);
}

TEST_F(ScoreFileTest, TheJumpAcceptsOneToTheCountAndOtherwiseReReadsTheCurrentRecord) {
  struct Jump {
    int to;
    int lands;
  };
  const Jump jumps[] = {{10, 10}, {1, 1}, {0, 3}, {-1, 3}, {11, 3}, {32767, 3}, {-32768, 3}};
  for (const Jump& jump : jumps) {
    StartEditing(Scores(10));
    editor::ReadRecordNumber(3);
    editor::ReadRecordNumber(static_cast<std::int16_t>(jump.to));
    ExpectCurrent(jump.lands);
    host::CloseRecordFile(Editor.scoreFile);
  }
}

TEST_F(ScoreFileTest, AfterAJumpToTheLastRecordTheEditorStepsBackFromThere) {
  StartEditing(Scores(10));
  editor::ReadRecordNumber(10);
  editor::ReadPreviousRecord();
  ExpectCurrent(9);
}

TEST_F(ScoreFileTest, BlankingWritesTwentyEightRecordsAndCountsTheFileAgain) {
  for (int count : {10, 30}) {
    StartEditing(Scores(count));
    editor::ReadNextRecord();
    Editor.recordChanged = true;  // a pending edit is dropped by the blanking
    editor::WriteBlankRecords();
    EXPECT_EQ(Editor.currentNumber, 1);
    EXPECT_EQ(Editor.recordCount, std::max(count, 28)) << "a short file grows to 28 records";
    EXPECT_FALSE(Editor.recordChanged);
    EXPECT_EQ(Editor.currentRecord.name, "---");

    // The blank record carries the name field's bytes of the record shown.
    const std::string blank = RecordBytes("---", 0, 0, 0, 'c').replace(4, 5, "yer 2");
    const std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 44u * std::max(count, 28));
    for (int n = 1; n <= 28; ++n) EXPECT_EQ(RecordOf(bytes, n), blank) << "record " << n;
    for (int n = 29; n <= count; ++n) EXPECT_EQ(RecordOf(bytes, n), Nth(n)) << "record " << n;

    // The next edit goes to record 1.
    Editor.currentRecord.name = "NEW";
    Editor.recordChanged = true;
    editor::CloseScoreFile();
    EXPECT_EQ(RecordOf(FileBytes(), 1), RecordBytes("NEW", 0, 0, 0, 'c').replace(4, 5, "yer 2"));
    EXPECT_EQ(RecordOf(FileBytes(), 2), blank);
  }
}

TEST_F(ScoreFileTest, ANameOfThirtySixCharactersSurvivesAStepAwayAndBack) {
  const std::string longName(36, 'N');
  std::string bytes = Scores(3);
  bytes.replace(44, 44, RecordBytes(longName, 9, 9, 9, '?'));
  StartEditing(bytes);
  editor::ReadNextRecord();
  EXPECT_EQ(Editor.currentRecord.name, longName);
  Editor.recordChanged = true;
  editor::ReadNextRecord();
  editor::ReadPreviousRecord();
  EXPECT_EQ(Editor.currentRecord.name, longName);
  editor::CloseScoreFile();
  EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(ScoreFileTest, TheNameFieldBeyondTheNameIsWrittenBackAsRead) {
  std::string bytes = Scores(2);
  std::string record = RecordBytes("ABCDEF", 1, 2, 3, '\0');
  for (int i = 7; i < 37; ++i) record[i] = static_cast<char>(0x80 + i);
  bytes.replace(0, 44, record);
  StartEditing(bytes);
  Editor.currentRecord.name = "XY";
  Editor.recordChanged = true;
  editor::ReadNextRecord();
  record[0] = 2;
  record.replace(1, 2, "XY");
  EXPECT_EQ(RecordOf(FileBytes(), 1), record);
}

// Another program changes the shown record 3 meanwhile: quitting leaves its
// change, unless the editor's copy was changed since it was last written.
TEST_F(ScoreFileTest, QuittingWritesBackOnlyAChangedRecord) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    StartEditing(Scores(5));
    editor::ReadNextRecord();
    editor::ReadNextRecord();
    {
      std::fstream other(PathOf("data/stakka.dat"), std::ios::in | std::ios::out | std::ios::binary);
      other.seekp(88);
      other << std::string(44, 'Z');
    }
    Editor.recordChanged = changed;
    editor::CloseScoreFile();
    EXPECT_LT(Editor.scoreFile.fd.get(), 0);
    std::string expected = Scores(5);
    if (!changed) expected.replace(88, 44, std::string(44, 'Z'));
    EXPECT_EQ(FileBytes(), expected);
  }
}

TEST_F(ScoreFileTest, SteppingAtTheEndOfAShortenedFileStaysAndCountsAgain) {
  StartEditing(Scores(3));
  editor::ReadNextRecord();
  std::filesystem::resize_file(PathOf("data/stakka.dat"), 88);
  editor::ReadNextRecord();
  ExpectCurrent(2);
  EXPECT_EQ(Editor.recordCount, 2);
  editor::ReadRecordNumber(3);
  ExpectCurrent(2);
}

TEST_F(ScoreFileTest, MoreThan32767RecordsCountAs32767) {
  for (int count : {32768, 65537}) {
    WriteScores(std::string(44 * static_cast<std::size_t>(count), '\0'));
    editor::CountScoreRecords();
    EXPECT_EQ(Editor.recordCount, 32767) << count;
  }
}

// A field edit takes that field into the record as the file holds it now.
TEST_F(ScoreFileTest, AFieldEditChangesThatFieldOfTheStoredRecordOnly) {
  StartEditing(Scores(3));
  editor::ReadNextRecord();
  {
    std::fstream other(PathOf("data/stakka.dat"), std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(44);
    other << RecordBytes("Game", 77, 88, 99, 'g');
  }
  editor::ScoreRecord edited = Editor.currentRecord;
  edited.lines = 4321;
  edited.name = "Stale";
  editor::StoreEditedField(editor::ScoreField::lines, edited);
  EXPECT_EQ(RecordOf(FileBytes(), 2), RecordBytes("Game", 77, 4321, 99, 'g'));
  EXPECT_EQ(Editor.currentRecord.name, "Game") << "the record as now stored";
  EXPECT_EQ(Editor.currentRecord.lines, 4321);
  EXPECT_FALSE(Editor.recordChanged);
  EXPECT_EQ(host::RecordPosition(Editor.scoreFile), 2);
}

TEST_F(ScoreFileTest, TheOpenRetriesWhileAnotherProgramHoldsTheFile) {
  WriteScores(Scores(3));
  HoldUntilPause("data/stakka.dat", 50);
  editor::OpenScoreFile();
  EXPECT_GE(Editor.scoreFile.fd.get(), 0);
  EXPECT_EQ(clock.delays, std::vector<unsigned>(50, 1)) << "a pause after each of the fifty failed attempts only";
}

TEST_F(ScoreFileTest, TheOpenGivesUpAfter5000Attempts) {
  WriteScores(Scores(3));
  const pid_t holder = testing_support::HoldLock(PathOf("data/stakka.dat"), testing_support::LockKind::FlockExclusive, -1);
  EXPECT_EQ(ExitCodeOf([] { editor::OpenScoreFile(); }), 3);
  testing_support::EndLockHolder(holder);
  EXPECT_EQ(clock.delays.size(), 5000u);
  EXPECT_EQ(ScreenRow(1).substr(0, 35), "Fatal I/O error opening STAKKA.DAT!");
  EXPECT_NE(fossil.sent.find("Fatal I/O error opening STAKKA.DAT!"), std::string::npos);
}

}  // namespace
