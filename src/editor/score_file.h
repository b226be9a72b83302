#pragma once
// STAKKA.DAT, the game's score file of 44-byte records, and the editor's
// state for it.
#include <cstdint>

#include "host/files.h"
#include "util/bounded_string.h"

namespace editor {

inline constexpr int kScoreRecordSize = 44;

struct ScoreRecord {
  util::BoundedString<36> name;
  // Bytes of the name field beyond its length, kept as read.
  std::uint8_t nameBytes[36] = {};
  std::uint8_t level = 0;
  std::uint16_t lines = 0;
  std::int32_t score = 0;
};

struct ScoreEditorState {
  util::BoundedString<255> dataPath;
  host::RecordFile scoreFile;
  ScoreRecord currentRecord;
  std::int16_t currentNumber = 0;
  std::int16_t recordCount = 0;
  bool recordChanged = false;
};

extern ScoreEditorState Editor;

void OpenScoreFile();
void CountScoreRecords();
void WriteBackRecord();
void ReadPreviousRecord();
void ReadNextRecord();
void ReadRecordNumber(std::int16_t number);
void WriteBlankRecords();
void CloseScoreFile();

}  // namespace editor
