// The import of the scores from the shell: any bytes, read as the csv or
// json form of a listing, either end in a fault that names its line or give
// records whose numbers run from 1 to the file's records or continue it
// without a gap; those records, listed as csv and as json, read back as the
// same records.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/shell_scores_forms.h"
#include "editor/shell_scores_input.h"
#include "fuzz_check.h"

namespace {

using fuzz::Require;

constexpr std::int64_t kFileRecords = 28;

bool SameFields(const editor::ScoreRecord& a, const editor::ScoreRecord& b) {
  return a.name.str() == b.name.str() && a.level == b.level && a.lines == b.lines && a.score == b.score;
}

void CheckNumbers(const std::vector<editor::RecordEdit>& edits) {
  std::set<std::int64_t> numbers;
  for (const editor::RecordEdit& edit : edits) {
    Require(edit.number >= 1 && edit.number <= editor::kMostRecords, "a record number from 1 to 32767");
    Require(numbers.insert(edit.number).second, "each record named once");
    Require(edit.fields.name.size() <= 36, "a name of at most 36 characters");
  }
  std::int64_t next = kFileRecords + 1;
  for (auto at = numbers.upper_bound(kFileRecords); at != numbers.end(); ++at, ++next)
    Require(*at == next, "records past the end continue the file");
}

void CheckReadsBack(const std::vector<editor::RecordEdit>& edits) {
  std::vector<editor::ScoreRecord> records;
  for (const editor::RecordEdit& edit : edits) records.push_back(edit.fields);
  for (const editor::ListForm form : {editor::ListForm::csv, editor::ListForm::json}) {
    const std::string listing =
        editor::FormatListing(form, editor::ListedRecords(records, std::nullopt), records.size());
    const editor::ImportedEdits again = editor::ParseImport(listing, static_cast<std::int64_t>(records.size()));
    Require(again.fault.empty(), "a listing imports without a fault");
    Require(again.edits.size() == records.size(), "a listing imports every record");
    for (std::size_t i = 0; i < records.size(); ++i)
      Require(
          again.edits[i].number == static_cast<std::int64_t>(i + 1) && SameFields(again.edits[i].fields, records[i]),
          "a listing imports as it was listed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const editor::ImportedEdits imported = editor::ParseImport(text, kFileRecords);
  if (!imported.fault.empty()) {
    Require(imported.fault.starts_with("line ") || imported.fault.starts_with("no header line"),
            "a fault names its line");
    Require(imported.edits.empty(), "a fault gives no records");
    return 0;
  }
  CheckNumbers(imported.edits);
  CheckReadsBack(imported.edits);
  return 0;
}
