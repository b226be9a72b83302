#pragma once
// What the editor writes to STAKKA.DAT, in the door log: every change of a
// record with the old and the new value, a record blanked, the reset.
#include "editor/score_record.h"

namespace editor {

// A record about to be written over what the file holds there; nothing when
// the two are the same.
void LogRecordChange(int number, const ScoreRecord& before, const ScoreRecord& after);

// Records first to last added at the end of the file.
void LogRecordsAdded(int first, int last);

// The first records blanked at once: blanked of the records asked for; a
// reset cut short (a full disk, a file-size limit) tells which it did blank.
void LogReset(int blanked, int records);

}  // namespace editor
