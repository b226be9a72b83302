#pragma once
// The forms a listing of STAKKA.DAT takes from the shell: an aligned table,
// CSV (RFC 4180), JSON, and a bulletin for the BBS to show, in code page 437
// with the editor's frame and colours (ans) or in plain ASCII (txt).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/score_file.h"

namespace editor {

enum class ListForm { table, csv, json, ans, txt };

// The form of a --format= value; none for a name that is no form.
std::optional<ListForm> ListFormNamed(std::string_view name);
// The names, for a message: "table, csv, json, ans, txt".
std::string ListFormNames();

// A bulletin is at most 23 lines tall: its frame and this many records.
inline constexpr std::int64_t kBulletinRecords = 17;

// A record as listed, with its number in the file (from 1).
struct ListedRecord {
  std::int32_t number = 0;
  const ScoreRecord* record = nullptr;
};

// Every record in file order, or with top the best scores, highest first,
// ties in file order. The file itself is never re-sorted.
std::vector<ListedRecord> ListedRecords(const std::vector<ScoreRecord>& records, std::optional<std::int64_t> top);

// The listing in its form: text in UTF-8, the bulletin in code page 437 (ans)
// or ASCII (txt), its lines ended with CR LF, as are CSV's. fileRecords is
// the count the bulletin names.
std::string FormatListing(ListForm form, const std::vector<ListedRecord>& listed, std::size_t fileRecords);

}  // namespace editor
