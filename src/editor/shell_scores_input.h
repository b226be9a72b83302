#pragma once
// The values that the commands from the shell write to STAKKA.DAT: a field
// given as FIELD=VALUE, and the records of an import in the csv or json form
// of the listing. Every value is checked here, before anything is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/score_file.h"

namespace editor {

// What a value must be: given as text (a JSON string), as a number, or
// either (the command line and CSV, where everything is text).
enum class ValueKind { any, text, number };

// Takes the value of the named field ("name", "level", "lines", "score")
// into the edit. The fault, naming field and value, when the field is
// unknown or the value out of range, not a whole number, or a name with a
// character that has no code page 437 form or longer than 36 bytes in it;
// empty when the value was taken.
std::string TakeFieldValue(std::string_view field, std::string_view value, ValueKind kind, RecordEdit& edit);

// A record number as the command line gives it: from 1 to the records the
// file holds. The fault, or empty.
std::string CheckRecordNumber(std::string_view text, std::int64_t fileRecords, std::int64_t& number);

// The edits of an import (JSON when its first character that is no blank
// is "[" or "{", else CSV with a header line), each record's number from 1
// to the file's records or continuing the file without a gap. A fault
// names its line: "line 4: level: 300 is out of range (0 to 255)".
struct ImportedEdits {
  std::vector<RecordEdit> edits;
  std::string fault;  // empty when every value was taken
};
ImportedEdits ParseImport(std::string_view text, std::int64_t fileRecords);

}  // namespace editor
