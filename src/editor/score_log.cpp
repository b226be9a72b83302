/*
 * Turns changes to score records into door log lines, comparing the decoded fields as text. The
 * callers pass record numbers counted from 1 and log a change or an addition before writing it; a
 * reset is logged after its write, once the number of blanked records is known.
 */
#include "editor/score_log.h"

#include <string>

#include "host/os/door_log.h"
#include "util/text.h"

namespace editor {

namespace {

// The name in quotes, a quote or backslash in it escaped with a backslash.
std::string Quoted(const ScoreRecord& record) {
  std::string quoted = "\"";
  for (const char ch : record.name.str()) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  return quoted + "\"";
}

bool Blank(const ScoreRecord& record) {
  // Blanking a copy leaves MakeBlankRecord as the one definition of blank. nameBytes is not
  // compared, so old bytes behind the name do not matter.
  ScoreRecord blank = record;
  MakeBlankRecord(blank);
  return record.name.str() == blank.name.str() && record.level == blank.level && record.lines == blank.lines &&
         record.score == blank.score;
}

void LogField(const std::string& where, const char* field, const std::string& before, const std::string& after) {
  if (before != after) host::os::DoorLog(where + " " + field + ": " + before + " -> " + after);
}

}  // namespace

void LogRecordChange(int number, const ScoreRecord& before, const ScoreRecord& after) {
  const std::string where = "record " + util::NumToStr(number);
  // One line keeps all the old values of a record turned blank. A record blank before and after
  // falls through and logs nothing.
  if (Blank(after) && !Blank(before)) {
    host::os::DoorLog(where + " deleted (was " + Quoted(before) + ", level " + util::NumToStr(before.level) +
                      ", lines " + util::NumToStr(before.lines) + ", score " + util::NumToStr(before.score) + ")");
    return;
  }
  // Level 3 raised to 5 in record 7, the rest equal, logs only "record 7 level: 3 -> 5".
  LogField(where, "name", Quoted(before), Quoted(after));
  LogField(where, "level", util::NumToStr(before.level), util::NumToStr(after.level));
  LogField(where, "lines", util::NumToStr(before.lines), util::NumToStr(after.lines));
  LogField(where, "score", util::NumToStr(before.score), util::NumToStr(after.score));
}

void LogRecordsAdded(int first, int last) {
  host::os::DoorLog(first == last ? "record " + util::NumToStr(first) + " added"
                                  : "records " + util::NumToStr(first) + " to " + util::NumToStr(last) + " added");
}

void LogReset(int blanked, int records) {
  const std::string asked = util::NumToStr(records);
  if (blanked == records) {
    host::os::DoorLog("records 1 to " + asked + " reset");
  } else if (blanked == 0) {
    host::os::DoorLog("reset of records 1 to " + asked + " cut short: no record blanked");
  } else {
    // The count is also the last number blanked: 12 of 28 reads "records 1 to 12 blanked".
    host::os::DoorLog("reset of records 1 to " + asked + " cut short: records 1 to " + util::NumToStr(blanked) +
                      " blanked");
  }
}

}  // namespace editor
