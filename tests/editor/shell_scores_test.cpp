// The values the commands from the shell take, the import's two forms and
// the listing's forms, without files: what each value is checked against,
// what each fault says, and that a listing reads back as it was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/shell_scores_forms.h"
#include "editor/shell_scores_input.h"

namespace {

using editor::ImportedEdits;
using editor::ParseImport;
using editor::RecordEdit;
using editor::ScoreField;
using editor::ScoreRecord;
using editor::ValueKind;

// One row of the table below. `fault` picks the branch the test takes: left empty, the value must
// be accepted; otherwise it is searched for inside the returned message, so a row may quote just
// the part that matters, as "out of range" does for a score of 99999999999999999999.
struct FieldCase {
  const char* field;
  std::string value;
  ValueKind kind;
  std::string fault;  // a part of the fault; empty: the value is taken
};

class FieldValueTest : public ::testing::TestWithParam<FieldCase> {};

// Each row starts from a fresh RecordEdit, so `given` shows the effect of this one call: nonzero
// after an accepted value, still zero after a refused one. A refusal that marked its field anyway
// would pass the message check and fail the last one.
TEST_P(FieldValueTest, IsTakenOrRefusedWithWhatIsWrong) {
  const FieldCase& c = GetParam();
  RecordEdit edit;
  const std::string fault = editor::TakeFieldValue(c.field, c.value, c.kind, edit);
  if (c.fault.empty()) {
    EXPECT_EQ(fault, "");
    EXPECT_NE(edit.given, 0U);
  } else {
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    EXPECT_EQ(edit.given, 0U);
  }
}

// 36 characters but 37 bytes, since e-acute takes two bytes in UTF-8. Counting bytes against the
// limit of 36 would wrongly refuse it; with "y" added it is 37 characters and must be refused.
const std::string k36 = std::string(35, 'x') + "\xC3\xA9";  // 36 characters, e-acute last

// Ranges are tried on both sides of their ends, such as 255 and 256 for level. The kind matters
// separately from the text: "5" is refused for score when it comes as text and for name when it
// comes as a number, while ValueKind::any leaves the field to decide.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldValueTest,
    ::testing::Values(FieldCase{"level", "0", ValueKind::any, ""}, FieldCase{"level", "255", ValueKind::any, ""},
                      FieldCase{"level", "256", ValueKind::any, "level: 256 is out of range (0 to 255)"},
                      FieldCase{"level", "-1", ValueKind::any, "level: -1 is out of range"},
                      FieldCase{"lines", "65535", ValueKind::number, ""},
                      FieldCase{"lines", "65536", ValueKind::any, "lines: 65536 is out of range (0 to 65535)"},
                      FieldCase{"score", "-2147483648", ValueKind::any, ""},
                      FieldCase{"score", "2147483647", ValueKind::any, ""},
                      FieldCase{"score", "2147483648", ValueKind::any, "out of range (-2147483648 to 2147483647)"},
                      FieldCase{"score", "99999999999999999999", ValueKind::any, "out of range"},
                      FieldCase{"score", "12x", ValueKind::any, "score: 12x is not a whole number"},
                      FieldCase{"score", "", ValueKind::any, "score: \"\" is not a whole number"},
                      FieldCase{"score", "1.5", ValueKind::number, "is not a whole number"},
                      FieldCase{"score", "5", ValueKind::text, "score: \"5\" is not a number"},
                      FieldCase{"name", "5", ValueKind::number, "name: 5 is not a text"},
                      FieldCase{"name", k36, ValueKind::any, ""},
                      FieldCase{"name", k36 + "y", ValueKind::any, "37 characters long in code page 437, at most 36"},
                      FieldCase{"name", "Zo\xE2\x82\xAC", ValueKind::any, "U+20AC has no code page 437 form"},
                      FieldCase{"name", "bell\x07", ValueKind::any, "the control character U+0007"},
                      FieldCase{"name", "\xE2\x99\xA5", ValueKind::any, "U+2665 stands for a control byte"},
                      FieldCase{"name", "bad\xFF", ValueKind::any, "not UTF-8"},
                      FieldCase{"colour", "3", ValueKind::any, "unknown field \"colour\""}));

// Both calls share one edit on purpose: the mark the first leaves for name is what makes the
// second fail, even though "again" is a valid name by itself.
TEST(FieldValueTest, ANameIsStoredInCodePage437AndAFieldIsTakenOnce) {
  RecordEdit edit;
  EXPECT_EQ(editor::TakeFieldValue("name", "Zo\xC3\xAB \xE2\x96\x91", ValueKind::any, edit), "");
  // Eight bytes of UTF-8 become five stored bytes: U+00EB turns into 0x89 and U+2591 into 0xB0,
  // one byte a character.
  EXPECT_EQ(edit.fields.name.str(), "Zo\x89 \xB0");
  EXPECT_TRUE(edit.Gives(ScoreField::name));
  EXPECT_FALSE(edit.Gives(ScoreField::score));
  EXPECT_EQ(editor::TakeFieldValue("name", "again", ValueKind::any, edit), "name given twice");
}

// Record numbers count from 1. This check is stricter than the import's: with 28 records, 29 is
// refused here, while ParseImport accepts it as the record after the last.
TEST(RecordNumberTest, RunsFromOneToTheFilesRecords) {
  std::int64_t number = 0;
  EXPECT_EQ(editor::CheckRecordNumber("28", 28, number), "");
  EXPECT_EQ(number, 28);
  EXPECT_EQ(editor::CheckRecordNumber("29", 28, number), "record: 29 is past the end: STAKKA.DAT has 28 records");
  EXPECT_NE(editor::CheckRecordNumber("0", 28, number).find("out of range"), std::string::npos);
  EXPECT_NE(editor::CheckRecordNumber("x", 28, number).find("not a whole number"), std::string::npos);
}

struct ImportCase {
  // Becomes the end of the test's name, so googletest needs it unique within the table and made of
  // letters, digits or underscores.
  const char* name;
  std::string text;
  std::string fault;  // the whole fault
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failure would show the struct as raw bytes.
void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.name; }

class BadImportTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(BadImportTest, NamesTheLineAndWhatIsWrong) {
  const ImportedEdits imported = ParseImport(GetParam().text, 28);
  EXPECT_EQ(imported.fault, GetParam().fault);
  EXPECT_TRUE(imported.edits.empty());
}

const std::string kHeader = "record,name,level,lines,score\r\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadImportTest,
    ::testing::Values(
        ImportCase{"CsvLevel", kHeader + "1,A,1,1,1\r\n2,B,256,1,1\r\n",
                   "line 3: level: 256 is out of range (0 to 255)"},
        ImportCase{"CsvUnknownField", "record,colour\n1,3\n",
                   "line 1: unknown field \"colour\" (the fields: record, name, level, lines, score)"},
        ImportCase{"CsvPastTheEnd", "record,name\n29,A\n31,B\n",
                   "line 3: record: 31 is past the end: STAKKA.DAT has 28 records and the import names no record 30"},
        ImportCase{"CsvNoCodePage437", "record,name\n1,\"\xE2\x82\xAC\"\n",
                   "line 2: name: \"\xE2\x82\xAC\": U+20AC has no code page 437 form"},
        ImportCase{"CsvQuoteNotClosed", "record,name\n1,\"A\n2,B\n",
                   "line 2: broken quote: the quoted value is not closed"},
        ImportCase{"CsvTextAfterQuote", "record,name\n1,\"A\"x\n",
                   "line 2: broken quote: text after the closing quote"},
        ImportCase{"CsvQuoteInside", "record,name\n1,A\"B\n", "line 2: broken quote: a quote inside an unquoted value"},
        ImportCase{"CsvValuesMissing", "record,name\n1\n", "line 2: 1 values where the header names 2 fields"},
        ImportCase{"CsvTwice", "record,name\n3,A\n3,B\n", "line 3: record: 3 is named twice (first on line 2)"},
        ImportCase{"CsvNoNumber", "name\nA\n", "line 2: a record without its record number"},
        ImportCase{"JsonObject", "{\"record\": 1}",
                   "line 1: not an array of records (objects with the keys record, name, level, lines, score)"},
        ImportCase{"JsonNumbers", "[1, 2]",
                   "line 1: not an array of records (objects with the keys record, name, level, lines, score)"},
        ImportCase{"JsonScore", "[\n {\"record\": 1,\n  \"score\": 2147483648}]",
                   "line 3: score: 2147483648 is out of range (-2147483648 to 2147483647)"},
        ImportCase{"JsonUnknownKey", "[{\"record\": 1, \"colour\": 3}]",
                   "line 1: unknown field \"colour\" (the fields: record, name, level, lines, score)"},
        ImportCase{"JsonBroken", "[{\"record\": 1,}]", "line 1: broken JSON: a key in quotes expected"},
        ImportCase{"JsonTrailing", "[] x", "line 1: broken JSON: text after the array"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ImportTest, TakesTheFieldsEachRecordGives) {
  // The text starts with a UTF-8 byte order mark, which must not become part of the first field's
  // name, and its header puts score before record, so columns are matched by name and not by
  // position.
  const ImportedEdits csv = ParseImport("\xEF\xBB\xBFscore,record\n5,2\n-7,29\n", 28);
  ASSERT_EQ(csv.fault, "");
  // An ASSERT, not an EXPECT, because the lines after it index into the edits.
  ASSERT_EQ(csv.edits.size(), 2U);
  EXPECT_EQ(csv.edits[1].number, 29);
  EXPECT_EQ(csv.edits[1].fields.score, -7);
  EXPECT_TRUE(csv.edits[0].Gives(ScoreField::score));
  EXPECT_FALSE(csv.edits[0].Gives(ScoreField::name));

  const ImportedEdits json = ParseImport(R"( [ {"record": 3, "name": "A\"\u00e9\\"} ] )", 28);
  ASSERT_EQ(json.fault, "");
  ASSERT_EQ(json.edits.size(), 1U);
  EXPECT_EQ(json.edits[0].fields.name.str(), "A\"\x82\\");
}

// Records chosen to strain the listing: a name of the full 36 characters, both ends of the score's
// range, a name with a quote, a comma and a byte outside ASCII, and two equal scores for the order
// of ties.
std::vector<ScoreRecord> SampleRecords() {
  std::vector<ScoreRecord> records(4);
  records[0].name = std::string(36, 'N');
  records[0].score = -2147483648;
  records[1].name = "Quote \", comma \x89";
  records[1].level = 255;
  records[1].lines = 65535;
  records[1].score = 2147483647;
  records[2].name = "Tie";
  records[2].score = 50;
  records[3].name = "Tie too";
  records[3].score = 50;
  return records;
}

TEST(ListingTest, CsvAndJsonReadBackAsTheyWere) {
  const std::vector<ScoreRecord> records = SampleRecords();
  for (const editor::ListForm form : {editor::ListForm::csv, editor::ListForm::json}) {
    // No limit is given, and the records then come in file order, which the comparison by index
    // below relies on.
    const std::string text = editor::FormatListing(form, editor::ListedRecords(records, std::nullopt), records.size());
    const ImportedEdits imported = ParseImport(text, static_cast<std::int64_t>(records.size()));
    ASSERT_EQ(imported.fault, "") << text;
    ASSERT_EQ(imported.edits.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const ScoreRecord& read = imported.edits[i].fields;
      EXPECT_EQ(imported.edits[i].number, static_cast<std::int64_t>(i + 1));
      EXPECT_EQ(read.name.str(), records[i].name.str());
      EXPECT_EQ(read.level, records[i].level);
      EXPECT_EQ(read.lines, records[i].lines);
      EXPECT_EQ(read.score, records[i].score);
    }
  }
}

TEST(ListingTest, TopIsHighestFirstWithTiesInFileOrder) {
  const std::vector<ScoreRecord> records = SampleRecords();
  // The scores are -2147483648, 2147483647, 50 and 50, so record 2 leads, 3 and 4 tie in file
  // order, and record 1 drops out. Each entry keeps its number from the file, not its rank.
  const auto top = editor::ListedRecords(records, 3);
  ASSERT_EQ(top.size(), 3U);
  EXPECT_EQ(top[0].number, 2);
  EXPECT_EQ(top[1].number, 3);
  EXPECT_EQ(top[2].number, 4);
  EXPECT_EQ(editor::FormatListing(editor::ListForm::csv, top, records.size()),
            "record,name,level,lines,score\r\n2,\"Quote \"\", comma \xC3\xAB\",255,65535,2147483647\r\n"
            "3,Tie,0,0,50\r\n4,Tie too,0,0,50\r\n");
}

// The table's columns line up on a terminal: a name's letters outside ASCII
// take one column each, however many bytes their UTF-8 takes.
TEST(ListingTest, TheTableAlignsItsColumnsByTheCharactersShown) {
  std::vector<ScoreRecord> records(2);
  records[0].name = "Zo\x89 \xB0";
  records[0].score = 7;
  records[1].name = "Longer name";
  records[1].level = 12;
  records[1].score = -1234567;
  // The name column is 11 wide, from "Longer name". The first name shows 5 characters in 8 bytes
  // and needs 6 spaces of padding; counting bytes would give 3 and shift the numbers left.
  EXPECT_EQ(editor::FormatListing(editor::ListForm::table, editor::ListedRecords(records, std::nullopt), 2),
            "record  name         level  lines     score\n"
            "     1  Zo\xC3\xAB \xE2\x96\x91            0      0         7\n"
            "     2  Longer name     12      0  -1234567\n");
}

TEST(ListingTest, TheBulletinFitsAScreenAndItsTextFormIsAscii) {
  // Forty records are more than the 23 lines allowed below, so the test fails unless the listing
  // is cut.
  std::vector<ScoreRecord> records(40);
  for (ScoreRecord& record : records) record.name = "\x01\x89 name";
  const auto listed = editor::ListedRecords(records, editor::kBulletinRecords);
  for (const editor::ListForm form : {editor::ListForm::ans, editor::ListForm::txt}) {
    const std::string text = editor::FormatListing(form, listed, records.size());
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_LE(lines, 23U);
    EXPECT_EQ(text.find('\x01'), std::string::npos) << "control bytes from the file are shown as ?";
    if (form == editor::ListForm::txt) {
      // Both bounds are needed: where char is signed, bytes from 0x80 up are negative and fail the
      // first; where it is unsigned, they fail the second. NUL and DEL are refused too.
      EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char ch) { return ch > 0 && ch < 0x7F; }));
    }
  }
}

}  // namespace
