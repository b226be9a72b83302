/*
 * Drives the score file functions on a real STAKKA.DAT and compares the result byte for byte.
 * Editor is the state shared by these calls: the open file, the record count, the current number
 * and record, and the changed flag. Counting comes first, then opening, then reading; a step, a
 * jump or the close afterwards writes the current record back if it is marked changed. Several
 * tests alter the file from outside in between, to fix what the editor keeps and what it reads
 * again.
 */
#include "editor/score_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_fixture.h"
#include "support/score_records.h"
#include "util/file_helpers.h"

namespace {

using editor::Editor;
using testing_support::kScoreRecordSize;
using testing_support::RecordBytes;
using testing_support::RecordOf;
using testing_support::RecordStart;
using testing_support::ScoreFields;
using testing_support::WithFields;

// Record n as the game writes it, the name field's bytes beyond the name
// filled with a byte of its own.
ScoreFields NthFields(int n) {
  // Every field depends on n, so a record read from the wrong place is noticed. -70000 * n is
  // beyond 16 bits and tests the full width of the score.
  return {.name = "Player " + std::to_string(n),
          .level = static_cast<std::uint8_t>(n),
          .lines = static_cast<std::uint16_t>(1000 + n),
          .score = static_cast<std::int32_t>(-70000LL * n),
          .filler = static_cast<char>('a' + n)};
}

std::string Nth(int n) { return RecordBytes(NthFields(n)); }

std::string Scores(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += Nth(n);
  return bytes;
}

class ScoreFileTest : public testing_support::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    Editor.dataPath = "C:\\DATA";
  }
  void TearDown() override {
    // Tests may end with the file open or already closed, so it is closed only while the
    // descriptor is valid.
    if (Editor.scoreFile.fd) host::os::CloseRecordFile(Editor.scoreFile);
    FileTest::TearDown();
  }

  void WriteScores(const std::string& bytes) { WriteFile("data/stakka.dat", bytes); }
  std::string FileBytes() { return ReadFile("data/stakka.dat"); }

  // Start-up and the first read of the command loop.
  void StartEditing(const std::string& bytes) {
    WriteScores(bytes);
    // The order matters: counting closes the file when done and sets the current number to 1,
    // which the read below uses, and the jump is checked against the count.
    editor::CountScoreRecords();
    editor::OpenScoreFile();
    editor::ReadRecordNumber(Editor.currentNumber);
  }

  // Checks the editor's number, the fields read and the file position together, since a step could
  // update one and miss another. Works for records made by NthFields only.
  void ExpectCurrent(int n) {
    EXPECT_EQ(Editor.currentNumber, n);
    EXPECT_EQ(Editor.currentRecord.name, "Player " + std::to_string(n));
    EXPECT_EQ(Editor.currentRecord.level, n);
    EXPECT_EQ(Editor.currentRecord.lines, 1000 + n);
    EXPECT_EQ(Editor.currentRecord.score, -70000 * n);
    EXPECT_EQ(host::os::RecordPosition(Editor.scoreFile), n);
  }
};

TEST_F(ScoreFileTest, TheCountIsTheNumberOfWholeRecords) {
  for (int count : {1, 10, 28}) {
    WriteScores(Scores(count));
    // A leftover number, to show that counting sets it back to 1.
    Editor.currentNumber = 5;
    editor::CountScoreRecords();
    EXPECT_EQ(Editor.recordCount, count);
    EXPECT_EQ(Editor.currentNumber, 1);
    EXPECT_LT(Editor.scoreFile.fd.get(), 0) << "the file is closed after the count";
  }
}

TEST_F(ScoreFileTest, AnEmptyFileOrATrailingPartialRecordStopsWithError100) {
  // The second content is three whole records and 20 bytes of a fourth.
  for (const std::string& bytes : {std::string(), Scores(3) + std::string(20, 'x')}) {
    WriteScores(bytes);
    // Capturing must begin before the program stops, and each capture must be fetched before the
    // next one begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ExitCodeOf([] { editor::CountScoreRecords(); }), 100);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Runtime error 100 at "), std::string::npos);
    // The stop leaves the file open, so it is closed before the next content is written.
    host::os::CloseRecordFile(Editor.scoreFile);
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
  // Writes record 2 with its 7 lines, clears the flag and reads record 3. The step back below does
  // the same for record 3, then reads 2 from the file, where the 7 must appear again.
  editor::ReadNextRecord();
  EXPECT_FALSE(Editor.recordChanged);
  Editor.currentRecord.score = 5;
  Editor.recordChanged = true;
  editor::ReadPreviousRecord();
  EXPECT_EQ(Editor.currentRecord.lines, 7);

  std::string expected = Scores(5);
  expected = testing_support::WithRecordEdited(expected, 2, [](ScoreFields& f) { f.lines = 7; });
  expected = testing_support::WithRecordEdited(expected, 3, [](ScoreFields& f) { f.score = 5; });
  EXPECT_EQ(FileBytes(), expected);
}

TEST_F(ScoreFileTest, TheJumpAcceptsOneToTheCountAndOtherwiseReReadsTheCurrentRecord) {
  struct Jump {
    int to;
    int lands;
  };
  // With ten records, 1 and 10 are the limits. The other targets fall outside and land on 3, the
  // record made current beforehand.
  const Jump jumps[] = {{10, 10}, {1, 1}, {0, 3}, {-1, 3}, {11, 3}, {32767, 3}, {-32768, 3}};
  for (const Jump& jump : jumps) {
    StartEditing(Scores(10));
    editor::ReadRecordNumber(3);
    editor::ReadRecordNumber(static_cast<std::int16_t>(jump.to));
    ExpectCurrent(jump.lands);
    host::os::CloseRecordFile(Editor.scoreFile);
  }
}

TEST_F(ScoreFileTest, AfterAJumpToTheLastRecordTheEditorStepsBackFromThere) {
  StartEditing(Scores(10));
  editor::ReadRecordNumber(10);
  // After the last record has been read the file is at its end; the step must still go from 10 to
  // 9, not back to 10.
  editor::ReadPreviousRecord();
  ExpectCurrent(9);
}

TEST_F(ScoreFileTest, BlankingWritesTwentyEightRecordsAndCountsTheFileAgain) {
  // One count below 28 and one above: 10 records grow to 28, while with 30 the records 29 and 30
  // must stay as they were.
  for (int count : {10, 30}) {
    StartEditing(Scores(count));
    // Moves to record 2 so that its filler bytes, not those of record 1, are expected in the blank
    // records.
    editor::ReadNextRecord();
    Editor.recordChanged = true;  // a pending edit is dropped by the blanking
    editor::WriteBlankRecords();
    EXPECT_EQ(Editor.currentNumber, 1);
    EXPECT_EQ(Editor.recordCount, std::max(count, 28)) << "a short file grows to 28 records";
    EXPECT_FALSE(Editor.recordChanged);
    EXPECT_EQ(Editor.currentRecord.name, "---");

    // The blank record carries the name field's bytes of the record shown.
    const std::string blank = WithFields(Nth(2), testing_support::kBlankFields);
    const std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), testing_support::ScoreFileSize(std::max(count, 28)));
    for (int n = 1; n <= 28; ++n) EXPECT_EQ(RecordOf(bytes, n), blank) << "record " << n;
    for (int n = 29; n <= count; ++n) EXPECT_EQ(RecordOf(bytes, n), Nth(n)) << "record " << n;

    // The next edit goes to record 1.
    Editor.currentRecord.name = "NEW";
    Editor.recordChanged = true;
    // Closing writes the pending edit. Record 2 must remain blank, which shows that the write went
    // to record 1, the current one after blanking.
    editor::CloseScoreFile();
    EXPECT_EQ(RecordOf(FileBytes(), 1), WithFields(Nth(2), {.name = "NEW"}));
    EXPECT_EQ(RecordOf(FileBytes(), 2), blank);
  }
}

TEST_F(ScoreFileTest, ANameOfThirtySixCharactersSurvivesAStepAwayAndBack) {
  const std::string longName(36, 'N');
  std::string bytes = Scores(3);
  // 36 characters fill the name field completely, with its length byte in front, so no filler is
  // left.
  bytes.replace(RecordStart(2), kScoreRecordSize, RecordBytes({longName, 9, 9, 9, '?'}));
  StartEditing(bytes);
  editor::ReadNextRecord();
  EXPECT_EQ(Editor.currentRecord.name, longName);
  // Nothing was edited; the flag alone forces a write, and the file must come out identical.
  Editor.recordChanged = true;
  editor::ReadNextRecord();
  editor::ReadPreviousRecord();
  EXPECT_EQ(Editor.currentRecord.name, longName);
  editor::CloseScoreFile();
  EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(ScoreFileTest, TheNameFieldBeyondTheNameIsWrittenBackAsRead) {
  std::string bytes = Scores(2);
  std::string record = RecordBytes({"ABCDEF", 1, 2, 3});
  // Bytes 7 to 36 follow the six-letter name and get the distinct values 0x87 to 0xA4, so a lost
  // or shifted byte shows.
  for (int i = 7; i < 37; ++i) record[i] = static_cast<char>(0x80 + i);
  bytes.replace(RecordStart(1), kScoreRecordSize, record);
  StartEditing(bytes);
  Editor.currentRecord.name = "XY";
  Editor.recordChanged = true;
  editor::ReadNextRecord();
  // Byte 0 is the name's length. Only it and the two letters change: the old CDEF in bytes 3 to 6
  // stays in the file, as do the bytes after it.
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
      // Opened for reading and writing so that the file is not truncated. The block ends the
      // stream, which flushes the bytes before the editor closes its file.
      std::fstream other(PathOf("data/stakka.dat"), std::ios::in | std::ios::out | std::ios::binary);
      other.seekp(static_cast<std::streamoff>(RecordStart(3)));
      other << std::string(kScoreRecordSize, 'Z');
    }
    Editor.recordChanged = changed;
    editor::CloseScoreFile();
    EXPECT_LT(Editor.scoreFile.fd.get(), 0);
    std::string expected = Scores(5);
    // When marked changed, the editor's copy overwrites the Z bytes. That copy still has the
    // original values, so the file equals Scores(5) again.
    if (!changed) expected.replace(RecordStart(3), kScoreRecordSize, std::string(kScoreRecordSize, 'Z'));
    EXPECT_EQ(FileBytes(), expected);
  }
}

TEST_F(ScoreFileTest, SteppingAtTheEndOfAShortenedFileStaysAndCountsAgain) {
  StartEditing(Scores(3));
  editor::ReadNextRecord();
  // The editor stands on record 2 and still counts three records when the third disappears. The
  // step finds no record, stays on 2 and lowers the count, so the later jump to 3 is refused as
  // out of range.
  std::filesystem::resize_file(PathOf("data/stakka.dat"), testing_support::ScoreFileSize(2));
  editor::ReadNextRecord();
  ExpectCurrent(2);
  EXPECT_EQ(Editor.recordCount, 2);
  editor::ReadRecordNumber(3);
  ExpectCurrent(2);
}

TEST_F(ScoreFileTest, MoreThan32767RecordsCountAs32767) {
  // Kept in 16 bits without a limit, 32768 would turn into -32768 and 65537 into 1.
  for (int count : {32768, 65537}) {
    WriteScores(std::string(testing_support::ScoreFileSize(count), '\0'));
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
    other.seekp(static_cast<std::streamoff>(RecordStart(2)));
    other << RecordBytes({"Game", 77, 88, 99, 'g'});
  }
  editor::ScoreRecord edited = Editor.currentRecord;
  edited.lines = 4321;
  // The name is changed in the copy as well, but only the lines field is named in the call, so
  // "Stale" must not reach the file.
  edited.name = "Stale";
  editor::StoreEditedField(editor::ScoreField::lines, edited);
  // Level, score and filler come from the other program's record; only the 88 lines become 4321.
  EXPECT_EQ(RecordOf(FileBytes(), 2), RecordBytes({"Game", 77, 4321, 99, 'g'}));
  EXPECT_EQ(Editor.currentRecord.name, "Game") << "the record as now stored";
  EXPECT_EQ(Editor.currentRecord.lines, 4321);
  EXPECT_FALSE(Editor.recordChanged);
  EXPECT_EQ(host::os::RecordPosition(Editor.scoreFile), 2);
}

TEST_F(ScoreFileTest, TheOpenRetriesWhileAnotherProgramHoldsTheFile) {
  WriteScores(Scores(3));
  // The lock is released at the fiftieth pause, so attempt 51 succeeds and adds no pause.
  HoldUntilPause("data/stakka.dat", 50);
  editor::OpenScoreFile();
  EXPECT_GE(Editor.scoreFile.fd.get(), 0);
  EXPECT_EQ(clock.delays, std::vector<unsigned>(50, 1)) << "a pause after each of the fifty failed attempts only";
}

TEST_F(ScoreFileTest, TheOpenGivesUpAfter5000Attempts) {
  WriteScores(Scores(3));
  // The lock belongs to another process and is kept through the whole run, until EndLockHolder.
  const pid_t holder =
      testing_support::HoldLock(PathOf("data/stakka.dat"), testing_support::LockKind::FlockExclusive, -1);
  EXPECT_EQ(ExitCodeOf([] { editor::OpenScoreFile(); }), 3);
  testing_support::EndLockHolder(holder);
  // One pause for each of the 5000 failed attempts, the last one included.
  EXPECT_EQ(clock.delays.size(), 5000u);
  // The message has 35 characters and must appear both on the local screen and in the bytes sent
  // to the caller.
  EXPECT_EQ(ScreenRow(1).substr(0, 35), "Fatal I/O error opening STAKKA.DAT!");
  EXPECT_NE(fossil.sent.find("Fatal I/O error opening STAKKA.DAT!"), std::string::npos);
}

}  // namespace
