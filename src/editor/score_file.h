#pragma once
// STAKKA.DAT, the game's score file of 44-byte records, and the editor's
// state for it.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/score_record.h"
#include "host/os/record_file.h"
#include "skorpad/bounded_string.h"

namespace editor {

inline constexpr int kScoreRecordSize = 44;

inline constexpr int kBlankedRecords = 28;

struct ScoreEditorState {
  util::BoundedString<255> dataPath;
  host::os::RecordFile scoreFile;
  ScoreRecord currentRecord;
  std::int16_t currentNumber = 0;
  std::int16_t recordCount = 0;
  bool recordChanged = false;
  // A command that only reads the file (a listing from the shell) opens it
  // for reading alone, so a user who may not write it can still list it.
  host::os::RecordAccess access = host::os::RecordAccess::readWrite;
};

extern ScoreEditorState Editor;

// Back to the state at program start: no file, no record (tests).
void ResetEditor();

// dataPath followed by "\STAKKA.DAT", cut to 255 characters.
std::string ScoreFileName();

// The four fields of a record, for a field edit.
enum class ScoreField { name, level, lines, score };

// Records beyond this number cannot be numbered (the numbers are signed
// 16-bit); a longer file shows and reaches its first 32767.
inline constexpr std::int16_t kMostRecords = 32767;

void OpenScoreFile();
void CountScoreRecords();
void WriteBackRecord();
void ReadPreviousRecord();
void ReadNextRecord();
void ReadRecordNumber(std::int16_t number);
void WriteBlankRecords();
void CloseScoreFile();

// An accepted edit of one field: the current record is read afresh under
// its lock, the field taken from edited, the record written and unlocked;
// currentRecord is then the record as stored. The other programs' changes
// to its other fields stay.
void StoreEditedField(ScoreField field, const ScoreRecord& edited);

// ---- Whole sets of records, for the commands from the shell --------------

// Every record of the file (its first 32767), read under a shared lock over
// the whole file, so that no write of a door or the game is seen half done;
// the file is opened and closed again.
std::vector<ScoreRecord> ReadAllRecords();

// The fields an edit gives for record number (from 1); the others stay as
// the file holds them.
struct RecordEdit {
  std::int64_t number = 0;
  ScoreRecord fields;
  unsigned given = 0;  // a bit for each ScoreField

  void Give(ScoreField field) { given |= 1U << static_cast<unsigned>(field); }
  bool Gives(ScoreField field) const { return (given & (1U << static_cast<unsigned>(field))) != 0; }
};

// Writes the edits in place under the write locks and the replaced-file
// check of the door, each record read afresh under its lock and each change
// logged; records past the end (numbers that continue the file) are added,
// blank but for the fields given. The file is opened and closed again.
void StoreRecordEdits(const std::vector<RecordEdit>& edits);

}  // namespace editor
