#include "editor/score_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/score_log.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "screen/report.h"
#include "terminal/input.h"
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

std::int64_t FilePosition() { return host::os::RecordPosition(Editor.scoreFile); }

// The current record's position: the file position is just past it.
std::int64_t CurrentPosition() { return FilePosition() - 1; }

std::int16_t Numbered(std::int64_t records) {
  return static_cast<std::int16_t>(std::min<std::int64_t>(records, kMostRecords));
}

// The whole records the open file holds now.
std::int64_t WholeRecords() { return host::os::FileSizeBytes(Editor.scoreFile) / kScoreRecordSize; }

// The count taken again, after the file changed its length under the editor.
void RecountScoreRecords() { Editor.recordCount = Numbered(WholeRecords()); }

// The current record as the file holds it, so that a write can log what it
// changes.
ScoreRecord storedRecord;

// Reads the record at the file position into currentRecord.
void ReadCurrentRecord() {
  RecordBytes bytes;
  host::os::ReadRecord(Editor.scoreFile, bytes);
  DecodeRecord(bytes, Editor.currentRecord);
  storedRecord = Editor.currentRecord;
}

// Writes currentRecord at the file position; its name field then holds what
// the file holds.
void StoreCurrentRecord() {
  RecordBytes bytes;
  EncodeRecord(Editor.currentRecord, bytes);
  host::os::WriteRecord(Editor.scoreFile, bytes);
  std::copy(bytes + kNameOffset, bytes + kNameOffset + kNameCapacity, Editor.currentRecord.nameBytes);
  storedRecord = Editor.currentRecord;
}

// The same, the change logged.
void WriteCurrentRecord() {
  LogRecordChange(static_cast<int>(FilePosition()) + 1, storedRecord, Editor.currentRecord);
  StoreCurrentRecord();
}

void TakeField(ScoreField field, const ScoreRecord& from, ScoreRecord& to) {
  switch (field) {
    case ScoreField::name: to.name = from.name; break;
    case ScoreField::level: to.level = from.level; break;
    case ScoreField::lines: to.lines = from.lines; break;
    case ScoreField::score: to.score = from.score; break;
  }
}

}  // namespace

void ResetEditor() { Editor = ScoreEditorState{}; }

std::string ScoreFileName() {
  const std::string& directory = Editor.dataPath.str();
  return util::Cut(directory + (util::IsLinuxPath(directory) ? "/STAKKA.DAT" : "\\STAKKA.DAT"));
}

namespace {

constexpr std::string_view kFatalOpenReport = "Fatal I/O error opening STAKKA.DAT!";

// A report of the score file's open: door output, and a local report.
void ReportOnBothScreens(std::string_view text) {
  terminal::DoorPrintLn(text);
  screen::EchoReportLine(text);
}

// A file the door may not read or write is no sharing conflict: no retry
// mends it. The report tells which of the two is refused.
[[noreturn]] void StopRefused() {
  const std::string refused = host::os::RefusedAccess(ScoreFileName());
  const std::string why = "STAKKA.DAT cannot be " + refused + ": " + std::strerror(Editor.scoreFile.openError);
  host::os::SetEndReason(why, refused == "written"
                                  ? "give the door write access to STAKKA.DAT (and a file system mounted read-write)"
                                  : "give the door read and write access to STAKKA.DAT");
  ReportOnBothScreens(kFatalOpenReport);
  ReportOnBothScreens(why);
  host::os::Exit(host::os::ExitCode::fileUnavailable);
}

// The file, or the records a write needs, stay held by another program past
// the retries; the log's end line names which, or the error of an open that
// failed otherwise.
[[noreturn]] void StopHeldByOther(const char* held) {
  const int error = Editor.scoreFile.openError;
  ReportOnBothScreens(kFatalOpenReport);
  host::os::SetEndReason(
      error != 0 ? std::string("STAKKA.DAT cannot be opened: ") + std::strerror(error)
                 : std::string(held) + " locked by another program",
      "another program holds STAKKA.DAT with an exclusive lock, or a lock on the record being written, "
      "for more than 5 seconds");
  host::os::Exit(host::os::ExitCode::fileUnavailable);
}

bool ScoreFileReplaced() { return host::os::RecordFileReplaced(Editor.scoreFile, ScoreFileName()); }

// When the name leads to another file than the open one (the game wrote a
// new file and renamed it over STAKKA.DAT), that one is opened at the same
// position and counted, so that a write goes, and a step or jump reads,
// where the game and the other nodes look. Gives the whole records the open
// file holds now: where the name leads to the open file, from the same look.
std::int64_t ReopenIfReplaced() {
  const host::os::RecordFileLook look = host::os::LookAtRecordFile(Editor.scoreFile, ScoreFileName());
  if (!look.replaced) return look.size >= 0 ? look.size / kScoreRecordSize : WholeRecords();
  const std::int64_t position = FilePosition();
  host::os::CloseRecordFile(Editor.scoreFile);
  OpenScoreFile();
  host::os::SeekRecord(Editor.scoreFile, position);
  RecountScoreRecords();
  return WholeRecords();
}

// Waits out another program's lock on the file or the records with the
// open's retries; a hang-up or termination signal during the wait ends the
// run as at every other wait, a lock that outlasts the retries with exit 3.
template <typename TryTake>
void WaitForLock(TryTake tryTake, const char* held) {
  if (util::OpenWithRetry(tryTake, util::RetryPause::AfterFailure)) return;
  terminal::EndRunWhenSignalled();
  StopHeldByOther(held);
}

// Locks the records a write is about to change, waiting for another node's
// lock within the open's retry bound; they stay locked while the guard lives.
// Each attempt is made on the file the name leads to, and a lock is kept
// only when the name still leads there once it is held: a file replaced
// while the door waited is let go, and the next attempt opens the new one.
host::os::RecordLock LockRecords(std::int64_t position, std::int64_t count,
                                 host::os::LockKind kind = host::os::LockKind::write) {
  std::optional<host::os::RecordLock> lock;
  const auto tryLock = [&] {
    ReopenIfReplaced();
    lock = host::os::RecordLock::TryTake(Editor.scoreFile, position, count, kind);
    if (lock && ScoreFileReplaced()) lock.reset();
    return lock.has_value();
  };
  WaitForLock(tryLock, "a record of STAKKA.DAT still");
  return std::move(*lock);
}

// The record at the position as the file holds it now. A record that is no
// longer there (the file was cut short) ends in the short read's I/O error
// stop before anything is written.
void ReadStoredRecord(std::int64_t position) {
  RecordBytes bytes;
  host::os::SeekRecord(Editor.scoreFile, position);
  host::os::ReadRecord(Editor.scoreFile, bytes);
  DecodeRecord(bytes, storedRecord);
  host::os::SeekRecord(Editor.scoreFile, position);
}

}  // namespace

void OpenScoreFile() {
  const std::string name = ScoreFileName();
  const auto tryOpen = [&name] {
    if (host::os::TryOpenRecordFile(Editor.scoreFile, name, kScoreRecordSize, Editor.access)) return true;
    if (host::os::OpenRefusedForWriting(Editor.scoreFile)) StopRefused();
    return false;
  };
  WaitForLock(tryOpen, "STAKKA.DAT still");
}

// Counts the whole records from the file's size. Reading record after record
// until the position reaches the size reads ceil(size / 44) records, at least
// one, and only the last of those reads can fail; so that read alone is made:
// of the last whole record, or of a trailing partial record or an empty
// file, which ends in the I/O error stop.
void CountScoreRecords() {
  Editor.recordCount = 0;
  OpenScoreFile();
  const std::int64_t size = host::os::FileSizeBytes(Editor.scoreFile);
  const std::int64_t reads = std::max<std::int64_t>(1, (size + kScoreRecordSize - 1) / kScoreRecordSize);
  host::os::SeekRecord(Editor.scoreFile, reads - 1);
  ReadCurrentRecord();
  Editor.recordCount = Numbered(reads);
  host::os::CloseRecordFile(Editor.scoreFile);
  Editor.currentNumber = 1;
}

// The current record written whole at its place, under its lock.
void WriteBackRecord() {
  const std::int64_t position = CurrentPosition();
  const host::os::RecordLock lock = LockRecords(position, 1);
  ReadStoredRecord(position);
  WriteCurrentRecord();
  Editor.recordChanged = false;
}

void StoreEditedField(ScoreField field, const ScoreRecord& edited) {
  const std::int64_t position = CurrentPosition();
  const host::os::RecordLock lock = LockRecords(position, 1);
  ReadStoredRecord(position);
  Editor.currentRecord = storedRecord;
  TakeField(field, edited, Editor.currentRecord);
  WriteCurrentRecord();
  Editor.recordChanged = false;
}

// When another program has cut the file below the record before the current
// one, the step lands on the file's last record and the count follows the
// file; a file left without a record keeps the current one.
void ReadPreviousRecord() {
  if (Editor.recordChanged) WriteBackRecord();
  const std::int64_t whole = ReopenIfReplaced();
  std::int64_t previous = FilePosition() - 2;
  if (previous >= whole) {
    RecountScoreRecords();
    if (Editor.recordCount == 0) return;
    previous = Editor.recordCount - 1;
  }
  host::os::SeekRecord(Editor.scoreFile, previous);
  ReadCurrentRecord();
  Editor.currentNumber = static_cast<std::int16_t>(previous + 1);
  Editor.recordChanged = false;
}

// When another program has cut the file short since the count, the step
// stays on the current record and the count follows the file.
void ReadNextRecord() {
  if (Editor.recordChanged) WriteBackRecord();
  const std::int64_t whole = ReopenIfReplaced();
  if (FilePosition() >= whole) {
    RecountScoreRecords();
    return;
  }
  ReadCurrentRecord();
  Editor.currentNumber = static_cast<std::int16_t>(Editor.currentNumber + 1);
  Editor.recordChanged = false;
}

// A record beyond the end of a file cut short is refused like any other
// number out of range, and the count follows the file; a shown record the
// file no longer holds gives way to its last one.
void ReadRecordNumber(std::int16_t number) {
  const std::int64_t whole = ReopenIfReplaced();
  if (number > whole || Editor.currentNumber > whole) RecountScoreRecords();
  if (number > 0 && number <= Editor.recordCount) Editor.currentNumber = number;
  // The record shown was cut off the file: the last one is read, as a step does.
  if (Editor.currentNumber > Editor.recordCount && Editor.recordCount > 0) Editor.currentNumber = Editor.recordCount;
  host::os::SeekRecord(Editor.scoreFile, Editor.currentNumber - 1);
  ReadCurrentRecord();
}

// The blank set goes to the file in one write, so that no kill or failure
// can leave some of its records blanked and some not.
void WriteBlankRecords() {
  RecordBytes blank;
  {
    const host::os::RecordLock lock = LockRecords(0, kBlankedRecords);
    host::os::SeekRecord(Editor.scoreFile, 0);
    MakeBlankRecord(Editor.currentRecord);
    Editor.currentNumber = 1;
    Editor.recordChanged = false;
    EncodeRecord(Editor.currentRecord, blank);
    std::uint8_t blankSet[kBlankedRecords * kScoreRecordSize];
    for (int i = 0; i < kBlankedRecords; ++i)
      std::copy(blank, blank + kScoreRecordSize, blankSet + static_cast<std::ptrdiff_t>(i) * kScoreRecordSize);
    const auto blanked = static_cast<int>(host::os::TryWriteRecords(Editor.scoreFile, blankSet, kBlankedRecords));
    LogReset(blanked, kBlankedRecords);
    if (blanked < kBlankedRecords) host::os::StopOnWriteFailure(Editor.scoreFile);
  }
  std::copy(blank + kNameOffset, blank + kNameOffset + kNameCapacity, Editor.currentRecord.nameBytes);
  storedRecord = Editor.currentRecord;
  host::os::SeekRecord(Editor.scoreFile, 1);
  RecountScoreRecords();
}

// Only a record changed since it was last written goes back: the game may
// have changed the one shown meanwhile.
void CloseScoreFile() {
  if (Editor.recordChanged) WriteBackRecord();
  host::os::CloseRecordFile(Editor.scoreFile);
}

namespace {

// count records from position as the file holds them.
std::vector<ScoreRecord> ReadRecordRange(std::int64_t position, std::int64_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kScoreRecordSize);
  host::os::SeekRecord(Editor.scoreFile, position);
  host::os::ReadRecords(Editor.scoreFile, bytes.data(), static_cast<std::size_t>(count));
  std::vector<ScoreRecord> records(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < records.size(); ++i) DecodeRecord(bytes.data() + i * kScoreRecordSize, records[i]);
  return records;
}

void TakeFields(const RecordEdit& edit, ScoreRecord& record) {
  for (const ScoreField field : {ScoreField::name, ScoreField::level, ScoreField::lines, ScoreField::score})
    if (edit.Gives(field)) TakeField(field, edit.fields, record);
}

}  // namespace

std::vector<ScoreRecord> ReadAllRecords() {
  OpenScoreFile();
  std::vector<ScoreRecord> records;
  {
    // Zero records: the lock covers the whole file, however long it grows.
    const host::os::RecordLock lock = LockRecords(0, 0, host::os::LockKind::shared);
    records = ReadRecordRange(0, Numbered(WholeRecords()));
  }
  host::os::CloseRecordFile(Editor.scoreFile);
  return records;
}

// The records between the first and the last edited are locked, read and
// written back together, so that the set lands whole or not at all for the
// other programs; those the edits do not name are written as read.
void StoreRecordEdits(const std::vector<RecordEdit>& edits) {
  if (edits.empty()) return;
  const auto [lowest, highest] = std::minmax_element(
      edits.begin(), edits.end(), [](const RecordEdit& a, const RecordEdit& b) { return a.number < b.number; });
  const std::int64_t first = lowest->number - 1;
  const std::int64_t count = highest->number - lowest->number + 1;
  OpenScoreFile();
  {
    const host::os::RecordLock lock = LockRecords(first, count);
    const std::int64_t whole = WholeRecords();
    // Records added must continue the file: a file cut short since the
    // records were counted ends in the short read's stop, writing nothing.
    if (whole < first) host::os::IoErrorStop(100, "ReadRecord");
    const std::int64_t stored = std::min(whole - first, count);
    std::vector<ScoreRecord> records = ReadRecordRange(first, stored);
    records.resize(static_cast<std::size_t>(count));
    for (std::size_t i = static_cast<std::size_t>(stored); i < records.size(); ++i) MakeBlankRecord(records[i]);
    const std::vector<ScoreRecord> before = records;
    for (const RecordEdit& edit : edits) TakeFields(edit, records[static_cast<std::size_t>(edit.number - 1 - first)]);
    if (stored < count) LogRecordsAdded(static_cast<int>(whole + 1), static_cast<int>(first + count));
    std::vector<std::uint8_t> bytes(records.size() * kScoreRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i) {
      LogRecordChange(static_cast<int>(first) + static_cast<int>(i) + 1, before[i], records[i]);
      EncodeRecord(records[i], bytes.data() + i * kScoreRecordSize);
    }
    host::os::SeekRecord(Editor.scoreFile, first);
    host::os::WriteRecords(Editor.scoreFile, bytes.data(), records.size());
  }
  host::os::CloseRecordFile(Editor.scoreFile);
}

}  // namespace editor
