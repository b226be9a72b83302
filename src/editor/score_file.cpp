#include "editor/score_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/exit.h"
#include "editor/score_log.h"
#include "screen/report.h"
#include "terminal/output.h"
#include "util/file_helpers.h"

namespace editor {

ScoreEditorState Editor;

namespace {

using RecordBytes = std::uint8_t[kScoreRecordSize];

constexpr int kNameOffset = 1;
constexpr int kNameCapacity = 36;
constexpr int kLevelOffset = 37;
constexpr int kLinesOffset = 38;
constexpr int kScoreOffset = 40;

void DecodeRecord(const RecordBytes bytes, ScoreRecord& record) {
  const std::uint8_t length = std::min<std::uint8_t>(bytes[0], kNameCapacity);
  record.name = std::string_view(reinterpret_cast<const char*>(bytes + kNameOffset), length);
  std::copy(bytes + kNameOffset, bytes + kNameOffset + kNameCapacity, record.nameBytes);
  record.level = bytes[kLevelOffset];
  record.lines = static_cast<std::uint16_t>(bytes[kLinesOffset] | (bytes[kLinesOffset + 1] << 8));
  std::uint32_t score = 0;
  for (int i = 3; i >= 0; --i) score = (score << 8) | bytes[kScoreOffset + i];
  record.score = static_cast<std::int32_t>(score);
}

// The record's bytes: the name over the name field as last read or written.
void EncodeRecord(const ScoreRecord& record, RecordBytes bytes) {
  const std::string& name = record.name.str();
  bytes[0] = static_cast<std::uint8_t>(name.size());
  std::copy(record.nameBytes, record.nameBytes + kNameCapacity, bytes + kNameOffset);
  std::copy(name.begin(), name.end(), bytes + kNameOffset);
  bytes[kLevelOffset] = record.level;
  bytes[kLinesOffset] = static_cast<std::uint8_t>(record.lines & 0xFF);
  bytes[kLinesOffset + 1] = static_cast<std::uint8_t>(record.lines >> 8);
  const auto score = static_cast<std::uint32_t>(record.score);
  for (int i = 0; i < 4; ++i) bytes[kScoreOffset + i] = static_cast<std::uint8_t>(score >> (8 * i));
}

std::int64_t FilePosition() { return host::RecordPosition(Editor.scoreFile); }

// The current record as the file holds it, so that a write can log what it
// changes.
ScoreRecord storedRecord;

// Reads the record at the file position into currentRecord.
void ReadCurrentRecord() {
  RecordBytes bytes;
  host::ReadRecord(Editor.scoreFile, bytes);
  DecodeRecord(bytes, Editor.currentRecord);
  storedRecord = Editor.currentRecord;
}

// Writes currentRecord at the file position; its name field then holds what
// the file holds.
void StoreCurrentRecord() {
  RecordBytes bytes;
  EncodeRecord(Editor.currentRecord, bytes);
  host::WriteRecord(Editor.scoreFile, bytes);
  std::copy(bytes + kNameOffset, bytes + kNameOffset + kNameCapacity, Editor.currentRecord.nameBytes);
  storedRecord = Editor.currentRecord;
}

// The same, the change logged.
void WriteCurrentRecord() {
  LogRecordChange(static_cast<int>(FilePosition()) + 1, storedRecord, Editor.currentRecord);
  StoreCurrentRecord();
}

}  // namespace

void ResetEditor() { Editor = ScoreEditorState{}; }

std::string ScoreFileName() { return util::Cut(Editor.dataPath.str() + "\\STAKKA.DAT"); }

void MakeBlankRecord(ScoreRecord& record) {
  record.name = "---";
  record.level = 0;
  record.lines = 0;
  record.score = 0;
}

namespace {

constexpr std::string_view kFatalOpenReport = "Fatal I/O error opening STAKKA.DAT!";

// A report of the score file's open: door output, and a local report.
void ReportOnBothScreens(std::string_view text) {
  terminal::DoorPrintLn(text);
  screen::EchoReportLine(text);
}

// A file the door may not write is no sharing conflict: no retry mends it.
[[noreturn]] void StopNotWritable() {
  ReportOnBothScreens(kFatalOpenReport);
  ReportOnBothScreens(std::string("STAKKA.DAT cannot be written: ") + std::strerror(Editor.scoreFile.openError));
  host::Exit(util::kFileUnavailableExitCode);
}

}  // namespace

void OpenScoreFile() {
  const std::string name = ScoreFileName();
  const auto tryOpen = [&name] {
    if (host::TryOpenRecordFile(Editor.scoreFile, name, kScoreRecordSize)) return true;
    if (host::OpenRefusedForWriting(Editor.scoreFile)) StopNotWritable();
    return false;
  };
  if (util::OpenWithRetry(tryOpen, util::RetryPause::AfterFailure)) return;
  ReportOnBothScreens(kFatalOpenReport);
  host::Exit(util::kFileUnavailableExitCode);
}

// Counts the whole records from the file's size. Reading record after record
// until the position reaches the size reads ceil(size / 44) records, at least
// one, and only the last of those reads can fail; so that read alone is made:
// of the last whole record, or of a trailing partial record or an empty
// file, which ends in the I/O error stop.
void CountScoreRecords() {
  Editor.recordCount = 0;
  OpenScoreFile();
  const std::int64_t size = host::FileSizeBytes(Editor.scoreFile);
  const std::int64_t reads = std::max<std::int64_t>(1, (size + kScoreRecordSize - 1) / kScoreRecordSize);
  host::SeekRecord(Editor.scoreFile, reads - 1);
  ReadCurrentRecord();
  Editor.recordCount = static_cast<std::int16_t>(reads);
  host::CloseRecordFile(Editor.scoreFile);
  Editor.currentNumber = 1;
}

void WriteBackRecord() {
  host::SeekRecord(Editor.scoreFile, FilePosition() - 1);
  WriteCurrentRecord();
}

void ReadPreviousRecord() {
  if (Editor.recordChanged) WriteBackRecord();
  host::SeekRecord(Editor.scoreFile, FilePosition() - 2);
  ReadCurrentRecord();
  Editor.currentNumber = static_cast<std::int16_t>(Editor.currentNumber - 1);
  Editor.recordChanged = false;
}

void ReadNextRecord() {
  if (Editor.recordChanged) WriteBackRecord();
  if (!host::RecordFileAtEnd(Editor.scoreFile)) ReadCurrentRecord();
  Editor.currentNumber = static_cast<std::int16_t>(Editor.currentNumber + 1);
  Editor.recordChanged = false;
}

void ReadRecordNumber(std::int16_t number) {
  if (number > 0 && number <= Editor.recordCount) Editor.currentNumber = number;
  host::SeekRecord(Editor.scoreFile, Editor.currentNumber - 1);
  ReadCurrentRecord();
}

// The blank set goes to the file in one write, so that no kill or failure
// can leave some of its records blanked and some not.
void WriteBlankRecords() {
  host::SeekRecord(Editor.scoreFile, 0);
  MakeBlankRecord(Editor.currentRecord);
  Editor.currentNumber = 1;
  Editor.recordChanged = false;
  RecordBytes blank;
  EncodeRecord(Editor.currentRecord, blank);
  std::uint8_t blankSet[kBlankedRecords * kScoreRecordSize];
  for (int i = 0; i < kBlankedRecords; ++i) std::copy(blank, blank + kScoreRecordSize, blankSet + i * kScoreRecordSize);
  host::WriteRecords(Editor.scoreFile, blankSet, kBlankedRecords);
  std::copy(blank + kNameOffset, blank + kNameOffset + kNameCapacity, Editor.currentRecord.nameBytes);
  storedRecord = Editor.currentRecord;
  LogReset(kBlankedRecords);
  host::SeekRecord(Editor.scoreFile, 1);
}

void CloseScoreFile() {
  WriteBackRecord();
  host::CloseRecordFile(Editor.scoreFile);
}

}  // namespace editor
