/*
 * Turns the words of a --set or --blank command and the text of an import file into checked record
 * edits, or into a message that says what is wrong. ParseImport picks the CSV or the JSON reader
 * by the first character that is no blank. Both collect ImportedRecords through TakeImportField,
 * which shares TakeFieldValue with the command line, and then pass them to Checked for the rules
 * on record numbers. Faults travel upwards as text, an empty one meaning success, and the first
 * one found ends an import with no edits returned. Nothing is written to the score file here.
 */
#include "editor/shell_scores_input.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>

#include "pc/cp437.h"
#include "pc/utf8.h"
#include "util/text.h"

namespace editor {

namespace {

constexpr std::string_view kFieldList = "record, name, level, lines, score";

struct NumberField {
  std::string_view name;
  ScoreField field;
  std::int64_t least;
  std::int64_t most;
};

// The bounds are those of the types StoreNumber casts to, so a value that passes TakeNumber is
// stored unchanged. Widening a record field means changing both.
constexpr NumberField kNumberFields[] = {
    {"level", ScoreField::level, 0, std::numeric_limits<std::uint8_t>::max()},
    {"lines", ScoreField::lines, 0, std::numeric_limits<std::uint16_t>::max()},
    {"score", ScoreField::score, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
};

// The first records of an import are those the file holds; it may add
// records after them up to the last that can be numbered.
constexpr NumberField kImportRecord{"record", ScoreField::name, 1, kMostRecords};

// A value as a message shows it: in quotes, control bytes as "?", a long
// one cut.
std::string Quoted(std::string_view value) {
  constexpr std::size_t kShown = 60;
  std::string shown = util::VisibleText(value.substr(0, kShown));
  if (value.size() > kShown) shown += "...";
  return "\"" + shown + "\"";
}

// Quotes mark a JSON string, so a message tells the text "12" from the number 12; an empty value
// is quoted too, or the message would show nothing.
std::string Shown(std::string_view value, ValueKind kind) {
  return kind == ValueKind::text || value.empty() ? Quoted(value) : util::VisibleText(value.substr(0, 60));
}

enum class NumberRead { whole, notWhole, outOfRange };

// An optional minus and decimal digits, nothing else; more digits than any
// field takes are out of range.
NumberRead ReadWholeNumber(std::string_view text, std::int64_t& value) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || !util::IsAllDigits(digits)) return NumberRead::notWhole;
  // Leading zeros do not count towards the limit of 12 digits, which keeps the sum below far from
  // overflowing 64 bits. For 000 the search finds nothing and min turns npos into the full length,
  // leaving no digits and a value of 0.
  const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > 12) return NumberRead::outOfRange;
  value = 0;
  for (const char digit : significant) value = value * 10 + (digit - '0');
  if (negative) value = -value;
  return NumberRead::whole;
}

// The number in the field's range into value; the fault otherwise.
std::string TakeNumber(const NumberField& field, std::string_view text, ValueKind kind, std::int64_t& value) {
  const std::string what = std::string(field.name) + ": " + Shown(text, kind);
  // A JSON string is refused even if it holds digits; values from CSV and the command line come as
  // ValueKind::any and go on.
  if (kind == ValueKind::text) return what + " is not a number";
  const NumberRead read = ReadWholeNumber(text, value);
  if (read == NumberRead::notWhole) return what + " is not a whole number";
  // value is not set when there were too many digits, so that result is tested before the bounds.
  // A level of 256 reads as whole but fails here against 0 to 255, and value then holds the
  // refused number: use it only when no fault comes back.
  if (read == NumberRead::outOfRange || value < field.least || value > field.most)
    return what + " is out of range (" + std::to_string(field.least) + " to " + std::to_string(field.most) + ")";
  return {};
}

std::string TakeName(std::string_view value, ValueKind kind, RecordEdit& edit) {
  if (kind == ValueKind::number) return "name: " + std::string(value) + " is not a text";
  const pc::Cp437Conversion name = pc::Utf8ToCp437Text(value);
  if (!name.fault.empty()) return "name: " + Quoted(value) + ": " + name.fault;
  // Length is measured after the conversion, since é takes two bytes in UTF-8 but one in the
  // record.
  if (name.bytes.size() > decltype(edit.fields.name)::capacity)
    return "name: " + Quoted(value) + " is " + std::to_string(name.bytes.size()) +
           " characters long in code page 437, at most 36";
  edit.fields.name = name.bytes;
  return {};
}

// The casts would cut a larger value silently, so value must have passed TakeNumber for the same
// field.
void StoreNumber(ScoreField field, std::int64_t value, ScoreRecord& record) {
  switch (field) {
    case ScoreField::name: break;
    case ScoreField::level: record.level = static_cast<std::uint8_t>(value); break;
    case ScoreField::lines: record.lines = static_cast<std::uint16_t>(value); break;
    case ScoreField::score: record.score = static_cast<std::int32_t>(value); break;
  }
}

// The word record is not among these names: it picks the record rather than a value in it, so
// TakeImportField and CheckHeader test for it themselves.
std::optional<ScoreField> FieldNamed(std::string_view name) {
  if (name == "name") return ScoreField::name;
  for (const NumberField& field : kNumberFields)
    if (name == field.name) return field.field;
  return std::nullopt;
}

std::string UnknownField(std::string_view name, std::string_view fields = kFieldList.substr(8)) {
  return "unknown field " + Quoted(name) + " (the fields: " + std::string(fields) + ")";
}

// ---- The import: its records and their numbers ------------------------------

// One record of the import, and the line it starts on.
struct ImportedRecord {
  RecordEdit edit;
  int line = 0;
  bool numbered = false;
};

std::string Located(int line, const std::string& fault) { return "line " + std::to_string(line) + ": " + fault; }

// Takes one field of an imported record: its number or a value.
std::string TakeImportField(std::string_view field, std::string_view value, ValueKind kind, ImportedRecord& record) {
  if (field != kImportRecord.name && !FieldNamed(field)) return UnknownField(field, kFieldList);
  if (field != kImportRecord.name) return TakeFieldValue(field, value, kind, record.edit);
  if (record.numbered) return "record given twice";
  record.numbered = true;
  return TakeNumber(kImportRecord, value, kind, record.edit.number);
}

// Every record numbered once; those past the file's end continue it
// without a gap.
std::string CheckImportNumbers(const std::vector<ImportedRecord>& records, std::int64_t fileRecords) {
  // Maps each record number to the line that first named it: emplace leaves an existing entry
  // alone, so at->second below is the earlier line. The map's order also lets an import list its
  // records in any sequence.
  std::map<std::int64_t, int> lines;
  for (const ImportedRecord& record : records) {
    if (!record.numbered) return Located(record.line, "a record without its record number");
    const auto [at, added] = lines.emplace(record.edit.number, record.line);
    if (!added)
      return Located(record.line, "record: " + std::to_string(record.edit.number) + " is named twice (first on line " +
                                      std::to_string(at->second) + ")");
  }
  std::int64_t next = fileRecords + 1;
  // Numbers up to fileRecords exist already and may be left out, so the walk starts past them.
  // With 28 records, an import of 29 and 31 passes 29, then meets 31 where 30 was due and reports
  // 30 as missing; with 29 and 33 it reports 30 to 32.
  for (auto at = lines.upper_bound(fileRecords); at != lines.end(); ++at, ++next) {
    if (at->first == next) continue;
    const std::string missing =
        at->first - 1 == next ? std::to_string(next) : std::to_string(next) + " to " + std::to_string(at->first - 1);
    return Located(at->second, "record: " + std::to_string(at->first) + " is past the end: STAKKA.DAT has " +
                                   std::to_string(fileRecords) + " records and the import names no record " + missing);
  }
  return {};
}

ImportedEdits Checked(std::vector<ImportedRecord> records, std::int64_t fileRecords) {
  ImportedEdits result;
  result.fault = CheckImportNumbers(records, fileRecords);
  if (result.fault.empty())
    for (ImportedRecord& record : records) result.edits.push_back(std::move(record.edit));
  return result;
}

// ---- CSV (RFC 4180) -----------------------------------------------------------

struct CsvRow {
  int line = 0;
  std::vector<std::string> values;
};

// i is the next character to read and line the line it stands on. Peek does not test for the end,
// so callers check AtEnd first, as AtValueEnd does.
struct CsvReader {
  std::string_view text;
  std::size_t i = 0;
  int line = 1;

  bool AtEnd() const { return i >= text.size(); }
  char Peek() const { return text[i]; }
  bool AtValueEnd() const { return AtEnd() || Peek() == ',' || Peek() == '\r' || Peek() == '\n'; }
};

std::string ReadQuotedValue(CsvReader& csv, std::string& value) {
  // An unclosed quote swallows the rest of the text, so the fault names the line where it opened,
  // not the last one.
  const int opened = csv.line;
  ++csv.i;
  for (;;) {
    if (csv.AtEnd()) return Located(opened, "broken quote: the quoted value is not closed");
    const char ch = csv.text[csv.i++];
    // Two quotes in a row stand for one: "a""b" reads as a"b. A single one closes the value.
    if (ch == '"' && !csv.AtEnd() && csv.Peek() == '"') {
      value += '"';
      ++csv.i;
    } else if (ch == '"') {
      break;
    } else {
      if (ch == '\n') ++csv.line;
      value += ch;
    }
  }
  if (!csv.AtValueEnd()) return Located(csv.line, "broken quote: text after the closing quote");
  return {};
}

std::string ReadValue(CsvReader& csv, std::string& value) {
  if (!csv.AtEnd() && csv.Peek() == '"') return ReadQuotedValue(csv, value);
  const std::size_t start = csv.i;
  while (!csv.AtValueEnd()) ++csv.i;
  value = csv.text.substr(start, csv.i - start);
  // Blanks are not trimmed, so a space before an opening quote makes the value an unquoted one and
  // ends here as a fault.
  if (value.find('"') != std::string::npos) return Located(csv.line, "broken quote: a quote inside an unquoted value");
  return {};
}

// One row; false at the end of the text.
std::string ReadRow(CsvReader& csv, CsvRow& row) {
  row = CsvRow{csv.line, {}};
  for (;;) {
    std::string value;
    if (std::string fault = ReadValue(csv, value); !fault.empty()) return fault;
    row.values.push_back(std::move(value));
    if (csv.AtEnd()) return {};
    const char ch = csv.text[csv.i++];
    if (ch == ',') continue;
    // CR LF, a lone LF and a lone CR each end one row and count as one line.
    if (ch == '\r' && !csv.AtEnd() && csv.Peek() == '\n') ++csv.i;
    ++csv.line;
    return {};
  }
}

std::string ReadCsv(std::string_view text, std::vector<CsvRow>& rows) {
  CsvReader csv{text};
  if (csv.text.starts_with("\xEF\xBB\xBF")) csv.i = 3;  // a byte-order mark, as spreadsheets write it
  while (!csv.AtEnd()) {
    CsvRow row;
    if (std::string fault = ReadRow(csv, row); !fault.empty()) return fault;
    // A blank line reads as a row with one empty value; it is dropped, but its line has been
    // counted, so later faults still name the right one.
    const bool blankLine = row.values.size() == 1 && row.values[0].empty();
    if (!blankLine) rows.push_back(std::move(row));
  }
  return {};
}

std::string CheckHeader(const CsvRow& header) {
  for (std::size_t i = 0; i < header.values.size(); ++i) {
    const std::string& name = header.values[i];
    if (name != kImportRecord.name && !FieldNamed(name)) return Located(header.line, UnknownField(name, kFieldList));
    if (std::find(header.values.begin(), header.values.begin() + static_cast<std::ptrdiff_t>(i), name) !=
        header.values.begin() + static_cast<std::ptrdiff_t>(i))
      return Located(header.line, "field " + Quoted(name) + " named twice");
  }
  return {};
}

ImportedEdits ParseCsv(std::string_view text, std::int64_t fileRecords) {
  std::vector<CsvRow> rows;
  if (std::string fault = ReadCsv(text, rows); !fault.empty()) return {{}, fault};
  if (rows.empty()) return {{}, "no header line (" + std::string(kFieldList) + ")"};
  const CsvRow& header = rows.front();
  if (std::string fault = CheckHeader(header); !fault.empty()) return {{}, fault};
  std::vector<ImportedRecord> records;
  for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
    // The counts must match before the loop below indexes both lists by the same i. A header with
    // no rows after it gives no edits and no fault.
    if (row->values.size() != header.values.size())
      return {{},
              Located(row->line, std::to_string(row->values.size()) + " values where the header names " +
                                     std::to_string(header.values.size()) + " fields")};
    ImportedRecord& record = records.emplace_back();
    record.line = row->line;
    for (std::size_t i = 0; i < header.values.size(); ++i) {
      // CSV does not tell texts from numbers, so the kind is any. An empty cell is a value, not a
      // field left out: in a number column it is refused as not a whole number.
      const std::string fault = TakeImportField(header.values[i], row->values[i], ValueKind::any, record);
      if (!fault.empty()) return {{}, Located(row->line, fault)};
    }
  }
  return Checked(std::move(records), fileRecords);
}

// ---- JSON ---------------------------------------------------------------------

struct JsonReader {
  std::string_view text;
  std::size_t i = 0;
  int line = 1;

  void SkipBlanks() {
    for (; i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'); ++i)
      if (text[i] == '\n') ++line;
  }
  // The next character that is no blank, 0 at the end.
  char Next() {
    SkipBlanks();
    return i < text.size() ? text[i] : '\0';
  }
  // Blanks are skipped even when the character does not match, but the character itself is
  // consumed only on a match, so callers can try one after another.
  bool Take(char wanted) {
    if (Next() != wanted) return false;
    ++i;
    return true;
  }
  std::string Broken(std::string_view expected) const {
    return Located(line, "broken JSON: " + std::string(expected) + " expected");
  }
};

constexpr std::string_view kNotAnArray =
    "not an array of records (objects with the keys record, name, level, lines, score)";

// Above U+FFFF the four bytes are built here, three bits in the first and six in each of the rest:
// U+1F600 becomes F0 9F 98 80.
void AppendCodePoint(std::string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    pc::AppendUtf8(out, codePoint);
    return;
  }
  out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
  out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
}

bool ReadHex4(JsonReader& json, char32_t& value) {
  if (json.i + 4 > json.text.size()) return false;
  value = 0;
  for (int k = 0; k < 4; ++k) {
    const char ch = json.text[json.i++];
    const int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                      : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                               : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return true;
}

// A \u escape, a surrogate pair taken whole.
bool ReadUnicodeEscape(JsonReader& json, std::string& out) {
  char32_t unit = 0;
  if (!ReadHex4(json, unit)) return false;
  // A high surrogate counts only with a low one right after it: D83D and DE00 give 0x10000 +
  // 0xF400 + 0x200 = 0x1F600. A half on its own falls to the next branch and is refused.
  if (unit >= 0xD800 && unit <= 0xDBFF && json.text.substr(json.i, 2) == "\\u") {
    json.i += 2;
    char32_t low = 0;
    if (!ReadHex4(json, low) || low < 0xDC00 || low > 0xDFFF) return false;
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  } else if (unit >= 0xD800 && unit <= 0xDFFF) {
    return false;
  }
  AppendCodePoint(out, unit);
  return true;
}

bool ReadEscape(JsonReader& json, std::string& out) {
  if (json.i >= json.text.size()) return false;
  const char ch = json.text[json.i++];
  // Pairs of the character after the backslash and the byte it stands for, hence the step of two.
  // The letter u is not listed, as its four digits need ReadUnicodeEscape.
  constexpr std::string_view kEscapes = "\"\"\\\\//b\bf\fn\nr\rt\t";
  for (std::size_t k = 0; k < kEscapes.size(); k += 2)
    if (kEscapes[k] == ch) {
      out += kEscapes[k + 1];
      return true;
    }
  return ch == 'u' && ReadUnicodeEscape(json, out);
}

bool ReadString(JsonReader& json, std::string& out) {
  if (!json.Take('"')) return false;
  while (json.i < json.text.size()) {
    const char ch = json.text[json.i++];
    if (ch == '"') return true;
    // Raw control bytes are refused, as JSON demands, so a string cannot hold a line break and
    // line needs no counting here.
    if (static_cast<unsigned char>(ch) < 0x20) return false;
    if (ch != '\\')
      out += ch;
    else if (!ReadEscape(json, out))
      return false;
  }
  return false;
}

// A value: a string as text, anything else up to its end as a number's
// text (true, false, null and the rest then fail as numbers do).
std::string ReadValue(JsonReader& json, std::string& value, ValueKind& kind) {
  const char first = json.Next();
  if (first == '"') {
    kind = ValueKind::text;
    return ReadString(json, value) ? std::string() : json.Broken("a closed string");
  }
  if (first == '[' || first == '{') return Located(json.line, std::string(kNotAnArray));
  kind = ValueKind::number;
  const std::size_t start = json.i;
  // The scan stops at what may follow a value and does not judge what it passed: 1e3 or true comes
  // out whole, and TakeNumber or TakeName refuses it.
  while (json.i < json.text.size() && std::string_view(",}] \t\r\n").find(json.text[json.i]) == std::string_view::npos)
    ++json.i;
  value = json.text.substr(start, json.i - start);
  return value.empty() ? json.Broken("a value") : std::string();
}

std::string ReadObject(JsonReader& json, ImportedRecord& record) {
  record.line = json.line;
  if (!json.Take('{')) return Located(json.line, std::string(kNotAnArray));
  // An empty object is accepted here and fails later in CheckImportNumbers for want of a record
  // number.
  if (json.Take('}')) return {};
  // A comma leads back to ReadString, which wants a key, so a comma just before the closing brace
  // is a fault.
  do {
    std::string key;
    if (!ReadString(json, key)) return json.Broken("a key in quotes");
    if (!json.Take(':')) return json.Broken("\":\"");
    std::string value;
    ValueKind kind = ValueKind::any;
    if (std::string fault = ReadValue(json, value, kind); !fault.empty()) return fault;
    const int valueLine = json.line;
    if (std::string fault = TakeImportField(key, value, kind, record); !fault.empty()) return Located(valueLine, fault);
  } while (json.Take(','));
  return json.Take('}') ? std::string() : json.Broken("\",\" or \"}\"");
}

ImportedEdits ParseJson(std::string_view text, std::int64_t fileRecords) {
  JsonReader json{text};
  if (!json.Take('[')) return {{}, Located(json.line, std::string(kNotAnArray))};
  std::vector<ImportedRecord> records;
  // Tested first because the loop expects at least one object; [] gives no edits and no fault.
  if (!json.Take(']')) {
    do {
      if (std::string fault = ReadObject(json, records.emplace_back()); !fault.empty()) return {{}, fault};
    } while (json.Take(','));
    if (!json.Take(']')) return {{}, json.Broken("\",\" or \"]\"")};
  }
  if (json.Next() != '\0') return {{}, Located(json.line, "broken JSON: text after the array")};
  return Checked(std::move(records), fileRecords);
}

}  // namespace

std::string TakeFieldValue(std::string_view field, std::string_view value, ValueKind kind, RecordEdit& edit) {
  const std::optional<ScoreField> known = FieldNamed(field);
  if (!known) return UnknownField(field);
  // A repeat is refused rather than letting the last one win, whether it comes from --set or from
  // two equal keys in a JSON object.
  if (edit.Gives(*known)) return std::string(field) + " given twice";
  if (*known == ScoreField::name) {
    if (std::string fault = TakeName(value, kind, edit); !fault.empty()) return fault;
  } else {
    // The search is bound to succeed: apart from name, FieldNamed returns only fields taken from
    // this table.
    const NumberField& range = *std::find_if(std::begin(kNumberFields), std::end(kNumberFields),
                                             [&](const NumberField& f) { return f.field == *known; });
    std::int64_t number = 0;
    if (std::string fault = TakeNumber(range, value, kind, number); !fault.empty()) return fault;
    StoreNumber(*known, number, edit.fields);
  }
  // Marked last, so a refused value leaves the field not given.
  edit.Give(*known);
  return {};
}

std::string CheckRecordNumber(std::string_view text, std::int64_t fileRecords, std::int64_t& number) {
  // Unlike an import, a shell command cannot add records: with 28 in the file, 28 passes, 29 is
  // past the end, and 0 already fails the range that starts at 1.
  if (std::string fault = TakeNumber(kImportRecord, text, ValueKind::any, number); !fault.empty()) return fault;
  if (number > fileRecords)
    return "record: " + std::to_string(number) + " is past the end: STAKKA.DAT has " + std::to_string(fileRecords) +
           " records";
  return {};
}

ImportedEdits ParseImport(std::string_view text, std::int64_t fileRecords) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // An opening brace goes to the JSON reader too, where it gets the message about an array of
  // records instead of one about a CSV header.
  const bool json = first != std::string_view::npos && (text[first] == '[' || text[first] == '{');
  return json ? ParseJson(text, fileRecords) : ParseCsv(text, fileRecords);
}

}  // namespace editor
