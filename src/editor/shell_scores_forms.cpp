/*
 * Turns score records held in memory into the one string a listing command writes out.
 * ListedRecords comes first: it pairs the records with their file numbers and, when a top count is
 * given, sorts and cuts that list. FormatListing then hands the list to the function for the
 * chosen form. Table, CSV and JSON show names as UTF-8, while the bulletin keeps code page 437
 * bytes or turns them into ASCII one for one, so its columns hold. The list points into the
 * caller's records, which must outlive it.
 */
#include "editor/shell_scores_forms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "editor/editor_screen.h"
#include "pc/colour.h"
#include "pc/cp437.h"
#include "pc/json_text.h"
#include "pc/visible_text.h"
#include "util/text.h"

namespace editor {

namespace {

// ListFormNamed and ListFormNames both read this table, so a new form needs a row here as well as
// a case in FormatListing.
constexpr std::array<std::pair<std::string_view, ListForm>, 5> kForms = {{
    {"table", ListForm::table},
    {"csv", ListForm::csv},
    {"json", ListForm::json},
    {"ans", ListForm::ans},
    {"txt", ListForm::txt},
}};

std::string Digits(std::int64_t value) { return std::to_string(value); }

std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string LeftAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// ---- Table, CSV, JSON -----------------------------------------------------------

std::string Table(const std::vector<ListedRecord>& listed) {
  // The starting widths are those of the headings record, name and score, so a short or empty list
  // still lines up. Level and lines need no measuring: their largest values, 255 and 65535, fit
  // the five columns of their headings.
  std::size_t numberWidth = 6, nameWidth = 4, scoreWidth = 5;
  for (const ListedRecord& each : listed) {
    numberWidth = std::max(numberWidth, Digits(each.number).size());
    nameWidth = std::max(nameWidth, each.record->name.size());
    scoreWidth = std::max(scoreWidth, Digits(each.record->score).size());
  }
  std::string out = RightAligned("record", numberWidth) + "  " + LeftAligned("name", nameWidth) + "  level  lines  " +
                    RightAligned("score", scoreWidth) + "\n";
  for (const ListedRecord& each : listed) {
    const ScoreRecord& record = *each.record;
    // Every code page 437 byte is one glyph wide.
    out += RightAligned(Digits(each.number), numberWidth) + "  " + pc::VisibleUtf8(record.name.str()) +
           std::string(nameWidth - record.name.size(), ' ') + "  " + RightAligned(Digits(record.level), 5) + "  " +
           RightAligned(Digits(record.lines), 5) + "  " + RightAligned(Digits(record.score), scoreWidth) + "\n";
  }
  return out;
}

// A number and the character after it, appended without a text of its own:
// a listing of the longest file makes 130000 of them.
void AppendNumber(std::string& out, std::int64_t value, char after) {
  // The longest 64-bit value takes 20 characters with its minus sign, so to_chars cannot run out
  // of room and its error code needs no test.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
  out += after;
}

// Quotes go round a name only if a comma, a quote or a line break in it would split the row; a
// quote inside is doubled, so a"b becomes "a""b".
void AppendCsvName(std::string& out, std::string_view name) {
  const std::string text = pc::VisibleUtf8(name);
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

std::string Csv(const std::vector<ListedRecord>& listed) {
  std::string out = "record,name,level,lines,score\r\n";
  out.reserve(out.size() + listed.size() * 64);
  for (const ListedRecord& each : listed) {
    const ScoreRecord& record = *each.record;
    AppendNumber(out, each.number, ',');
    AppendCsvName(out, record.name.str());
    out += ',';
    AppendNumber(out, record.level, ',');
    AppendNumber(out, record.lines, ',');
    AppendNumber(out, record.score, '\r');
    out += '\n';
  }
  return out;
}

std::string JsonName(std::string_view name) { return pc::JsonString(pc::VisibleUtf8(name)); }

std::string Json(const std::vector<ListedRecord>& listed) {
  std::string out = "[";
  for (const ListedRecord& each : listed) {
    const ScoreRecord& record = *each.record;
    // The first record is told by its address, so the loop must run over references: with copies
    // the array would open with a comma.
    out += &each == &listed.front() ? "\n" : ",\n";
    out += "  {\"record\": " + Digits(each.number) + ", \"name\": " + JsonName(record.name.str()) +
           ", \"level\": " + Digits(record.level) + ", \"lines\": " + Digits(record.lines) +
           ", \"score\": " + Digits(record.score) + "}";
  }
  return out + (listed.empty() ? "]\n" : "\n]\n");
}

// ---- The bulletin ------------------------------------------------------------------

constexpr std::size_t kNameWidth = 36;

// How a row of the bulletin becomes bytes: pipe codes into ANSI colours and
// code page 437 kept, or both into plain ASCII.
struct BulletinStyle {
  bool colour = true;
};

// The leading 0 clears the bold left by an earlier bright colour; colours from 8 up then set it
// again with 1.
std::string ColourSequence(int colour) {
  std::string sequence = "\x1b[0;";
  if (colour >= 8) sequence += "1;";
  return sequence + "3" + std::to_string(pc::AnsiColour(static_cast<std::uint8_t>(colour))) + "m";
}

// The frame's blocks in ASCII: half blocks as lines, the rest as marks.
char AsciiOf(unsigned char ch) {
  switch (ch) {
    case 0xDC: return '_';
    case 0xDF: return '~';
    case 0xDD:
    case 0xDE: return '|';
    case 0xB2: return '#';
    case 0xFE: return '*';
    default: return ch < 0x80 ? static_cast<char>(ch) : '?';
  }
}

std::string Ascii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) out += AsciiOf(static_cast<unsigned char>(ch));
  return out;
}

// A template text with pipe codes.
std::string Styled(std::string_view piped, BulletinStyle style) {
  if (!style.colour) return Ascii(util::StripPipeCodes(piped));
  std::string out;
  for (std::size_t i = 0; i < piped.size(); ++i) {
    // A pipe followed by something other than digits stays in the text. For |09 the colour is 9,
    // and i moves on by two here and one in the loop, past all three characters.
    if (util::PipeCodeStartsAt(piped, i) && util::IsAllDigits(piped.substr(i + 1, 2))) {
      out += ColourSequence(util::StrToNum(piped.substr(i + 1, 2)));
      i += 2;
    } else {
      out += piped[i];
    }
  }
  return out;
}

// A name as text from the file: its control bytes made visible.
std::string ShownName(std::string_view name, BulletinStyle style) {
  // Names stay out of Styled, so a pipe and two digits in one are printed as text instead of
  // changing the colour.
  const std::string visible = LeftAligned(util::VisibleText(name), kNameWidth);
  return style.colour ? visible : Ascii(visible);
}

// Eleven columns hold the lowest 32-bit score, -2147483648, and match the width left for Score in
// the bulletin's heading.
std::string Numbers(const ScoreRecord& record) {
  return "  " + RightAligned(Digits(record.level), 5) + "  " + RightAligned(Digits(record.lines), 5) + "  " +
         RightAligned(Digits(record.score), 11);
}

// A full bulletin comes to 23 lines: title, frame, blank, heading, 17 records, blank and the
// closing frame. The coloured one first resets the colours, clears the screen and moves the cursor
// home, so it draws the same whatever was shown before.
std::string Bulletin(const std::vector<ListedRecord>& listed, std::size_t fileRecords, BulletinStyle style) {
  const std::string end = "\r\n";
  std::string out = style.colour ? "\x1b[0m\x1b[2J\x1b[H" : "";
  out += Styled(TitleRow(), style) + end;
  out += Styled(FrameRow("|01  High Scores  ", "|01 stakka "), style) + end + end;
  out +=
      Styled("|08[|09 #|08] |01" + LeftAligned("User Name", kNameWidth) + "  Level  Lines        Score", style) + end;
  int place = 0;
  for (const ListedRecord& each : listed) {
    out += Styled("|08[|09" + RightAligned(Digits(++place), 2) + "|08] |07", style) +
           ShownName(each.record->name.str(), style) + Numbers(*each.record) + end;
  }
  const std::string count = "the best " + Digits(static_cast<std::int64_t>(listed.size())) + " of " +
                            Digits(static_cast<std::int64_t>(fileRecords)) + " records";
  out += end + Styled(HelpFrameRow("|09" + LeftAligned(util::CenterText(count, 73), 73) + "|01"), style) + end;
  if (style.colour) out += "\x1b[0m";
  return out;
}

}  // namespace

std::optional<ListForm> ListFormNamed(std::string_view name) {
  for (const auto& [formName, form] : kForms)
    if (name == formName) return form;
  return std::nullopt;
}

std::string ListFormNames() {
  std::string names;
  for (const auto& [formName, form] : kForms) names += (names.empty() ? "" : ", ") + std::string(formName);
  return names;
}

std::vector<ListedRecord> ListedRecords(const std::vector<ScoreRecord>& records, std::optional<std::int64_t> top) {
  std::vector<ListedRecord> listed;
  listed.reserve(records.size());
  // The number is fixed before the sort, so a record listed first may still show 12, its place in
  // the file.
  for (std::size_t i = 0; i < records.size(); ++i) listed.push_back({static_cast<std::int32_t>(i + 1), &records[i]});
  if (!top) return listed;
  std::stable_sort(listed.begin(), listed.end(),
                   [](const ListedRecord& a, const ListedRecord& b) { return a.record->score > b.record->score; });
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size. A count above the list's length keeps the whole list: 40 asked of 28 gives 28.
  listed.resize(std::min<std::size_t>(listed.size(), static_cast<std::size_t>(std::max<std::int64_t>(*top, 0))));
  return listed;
}

std::string FormatListing(ListForm form, const std::vector<ListedRecord>& listed, std::size_t fileRecords) {
  switch (form) {
    case ListForm::table: return Table(listed);
    case ListForm::csv: return Csv(listed);
    case ListForm::json: return Json(listed);
    case ListForm::ans: return Bulletin(listed, fileRecords, BulletinStyle{true});
    case ListForm::txt: return Bulletin(listed, fileRecords, BulletinStyle{false});
  }
  return {};
}

}  // namespace editor
