/*
 * Keeps what each exit code means in one table and answers from it. The log's end line falls back
 * on the meaning when no reason was set, and the help text is built from the same rows, so a
 * change to a row shows in both. Codes outside the table, such as most OS errors of an I/O stop,
 * get a general meaning and no remedy.
 */
#include "host/os/exit_codes.h"

#include <algorithm>
#include <iterator>

namespace host::os {

namespace {

// Each row gives the code, its text in the help's code column, the short meaning, when it happens
// and a remedy, which may be empty. The line breaks in the fourth field are set by hand, because
// HelpLines breaks only at them and does not wrap. The rows' order is the order of the help.
constexpr ExitCodeRow kExitCodes[] = {
    {ExitCode::ended, "0", "ended",
     "ESC in the editor, time used up, inactivity, Alt-H, the /? help; a\n"
     "caller below DOOR_MIN_SECURITY turned away; a command on the scores\n"
     "done (a reset not confirmed changes nothing)",
     ""},
    {ExitCode::configNotFound, "1", "configuration file not found", "SKORPAD.CFG not found", ""},
    {ExitCode::configInvalid, "2", "configuration file invalid",
     "SKORPAD.CFG shorter than four lines, line 1 not 1 to 4, or no fifth\n"
     "line; an unknown -- option or a value it does not take; a value the\n"
     "commands on the scores refuse (nothing is written), --reset without\n"
     "--yes and without a terminal; --watch, --spy, --chat, --hangup,\n"
     "--kick or --nodes finding the console directory missing or unreadable",
     ""},
    {ExitCode::fileUnavailable, "3", "file still locked",
     "STAKKA.DAT not found, not readable or not writable; a file still\n"
     "locked or not readable after 5000 attempts",
     ""},
    {ExitCode::dropFileNotFound, "4", "drop file not found", "drop file not found",
     "check line 2 or /P, the node (/N), and DOOR_DRIVE_X"},
    {ExitCode::lineUnavailable, "5", "line could not be opened",
     "the line could not be opened; DOOR32.SYS naming no line the door\n"
     "can use (without DOOR_COM1); DOOR_CHARSET, DOOR_DEL, DOOR_NODE or\n"
     "DOOR_CONSOLE_GROUP unknown; DOOR_MIN_SECURITY not a level;\n"
     "DOOR_NODE=auto finding no node it can claim",
     ""},
    {ExitCode::carrierLost, "10", "carrier lost", "carrier lost (the caller hung up, or SIGHUP)", ""},
    {ExitCode::sentBack, "69", "the sysop sent the caller back", "the sysop sent the caller back (Alt-K)", ""},
    {ExitCode::shortRead, "100, 101, other", "I/O error", "I/O error stop (\"Runtime error NNN at ...\")",
     "STAKKA.DAT is empty or its size is not a multiple of 44 bytes"},
    {ExitCode::shortWrite, "", "I/O error", "", ""},
};

// The I/O error stop's meaning, for every code not in the table.
constexpr std::string_view kOtherMeaning = "I/O error";
// The usage text's code column: two spaces in, the text at column 8.
constexpr std::size_t kWhenColumn = 7;

const ExitCodeRow* RowOf(int code) {
  // Compares numbers, not enumerators, since callers pass plain ints that may match no enumerator;
  // 28, for one, finds no row and gives nullptr.
  const auto* row = std::find_if(std::begin(kExitCodes), std::end(kExitCodes),
                                 [code](const ExitCodeRow& r) { return CodeOf(r.code) == code; });
  return row == std::end(kExitCodes) ? nullptr : row;
}

// The code column and the first line of when, the continuation lines
// indented under it.
std::string HelpLines(const ExitCodeRow& row) {
  std::string code = "  " + std::string(row.shownAs);
  // Pads the code to seven characters: "  0" gets four blanks, "  10" three. "  100, 101, other"
  // is already 17 long and gets three blanks as a gap, so its text starts further right and
  // continuation lines would not align with it.
  code += code.size() < kWhenColumn ? std::string(kWhenColumn - code.size(), ' ') : std::string(3, ' ');
  std::string text;
  std::string_view when = row.when;
  // The first pass puts the code column in front, later passes seven blanks, which must match
  // kWhenColumn. The view into code stays valid because code outlives the loop.
  for (std::string_view indent = code;; indent = std::string_view("       ")) {
    const std::size_t end = when.find('\n');
    // On the last line end is npos, so substr() takes all that is left; that line gets its newline
    // too.
    text += std::string(indent) + std::string(when.substr(0, end)) + "\n";
    if (end == std::string_view::npos) return text;
    when.remove_prefix(end + 1);
  }
}

}  // namespace

// The span refers to the static table and stays valid for the whole run.
std::span<const ExitCodeRow> ExitCodes() { return kExitCodes; }

std::string_view ExitCodeMeaning(int code) {
  const ExitCodeRow* row = RowOf(code);
  return row == nullptr ? kOtherMeaning : row->meaning;
}

std::string_view ExitCodeRemedy(int code) {
  const ExitCodeRow* row = RowOf(code);
  // An empty remedy means either an unknown code or a row that has none.
  return row == nullptr ? std::string_view() : row->remedy;
}

std::string ExitCodesHelp() {
  std::string text;
  // A row with an empty code column is left out: short write is covered by the row above it, shown
  // as "100, 101, other".
  for (const ExitCodeRow& row : kExitCodes)
    if (!row.shownAs.empty()) text += HelpLines(row);
  return text;
}

}  // namespace host::os
