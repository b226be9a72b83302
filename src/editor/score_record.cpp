/*
 * Defines the blank record shared by resets, added records and the log.
 */
#include "editor/score_record.h"

namespace editor {

void MakeBlankRecord(ScoreRecord& record) {
  record.name = "---";
  record.level = 0;
  record.lines = 0;
  record.score = 0;
}

}  // namespace editor
