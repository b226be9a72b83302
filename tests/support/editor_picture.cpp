/*
 * Builds the bytes of the score editor's screen by hand and renders them on a terminal, as a
 * picture to compare a real one with. The template comes first, since its clear would wipe the
 * panel, and the panel then fills the gaps the template leaves. Positions in the two must
 * therefore agree: moving a template text means moving the panel's coordinates too.
 */
#include "support/editor_picture.h"

namespace testing_support {

namespace {

// The name starts at column 16, so 20 characters fill columns 16 to 35.
constexpr std::size_t kShownNameWidth = 20;

std::string Repeat(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

std::string At(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

}  // namespace

// The colour changes are the door's shortest ones: 3 -> 8 at the start, then
// between dark grey 8, blue 1 and light blue 9; each reset names the black
// background, as the clear does.
std::string EditorTemplateBytes() {
  const std::string toDark = "\x1b[1;30m";     // from a dark colour to dark grey
  const std::string toBlue = "\x1b[0;34;40m";  // from a bright colour to blue
  // Bold is still on here, so the colour number alone gives the bright shade; going to plain blue
  // needs the reset in toBlue to drop bold.
  const std::string toLight = "\x1b[34m";      // dark grey to light blue
  const std::string toGrey = "\x1b[30m";       // light blue to dark grey
  const std::string crlf = "\r\n";
  // Must start in dark grey and ends in blue, so toDark goes before each further key; the first
  // one, '/', follows text that is already dark grey.
  auto key = [&](char k) { return "[" + toLight + std::string(1, k) + toGrey + "] " + toBlue; };
  std::string bytes = "\x1b[40m\x1b[2J\x1b[H";
  bytes += toDark + "\xDE\xDC" + Repeat(' ', 20) + toBlue + "- Zandrell v1.00a26 Stakka Editor -" + Repeat(' ', 21) +
           toDark + "\xDD" + crlf;
  // Twelve columns come before "command:", which fills columns 13 to 20; with one blank after it,
  // the command position is column 22.
  bytes += " \xDF\xB2" + Repeat('\xDC', 6) + "\xB2\xFE[" + toBlue + "command:       " + toDark + "]\xFE" +
           Repeat('\xDC', 10) + "\xFE" + Repeat('\xDC', 17) + "\xFE[" + toBlue + "esc" + toDark + "/" + toBlue +
           "quit" + toDark + "]\xFE\xB2" + Repeat('\xDC', 6) + "\xB2\xDF" + crlf;
  bytes += crlf;
  bytes += key('/') + "Current #" + crlf;
  // The key, the label and the blanks take 4 + 9 + 22 = 35 columns, so the next key starts at
  // column 36, just past the name field.
  bytes += toDark + key('A') + "User Name" + Repeat(' ', 22) + toDark + key('[') + "Previous" + Repeat(' ', 7) +
           toDark + key(']') + "Next" + crlf;
  bytes += toDark + key('B') + "Lines" + crlf;
  bytes += toDark + key('C') + "Level" + crlf;
  bytes += toDark + key('D') + "Score" + crlf;
  bytes += toDark + key('=') + "Reset Stakka Scores" + Repeat(' ', 12) + toDark + key('*') + "Delete Record" + crlf;
  bytes += crlf;
  bytes += toDark + "\xDF\xFE" + toBlue + "[" + Repeat(' ', 73) + "]" + toDark + "\xFE\xDF" + crlf;
  return bytes;
}

std::string RecordPanelBytes(int number, int count, const ScoreFields& record) {
  std::string name = record.name.substr(0, kShownNameWidth);
  name.resize(kShownNameWidth, ' ');
  // The blanks after each number wipe what a longer one left there: a score of 7 drawn over 12000
  // leaves four old digits, which the ten blanks cover. The closing move to row 2, column 22 is
  // what DoorSession takes as the sign of a finished panel.
  return At(4, 16) + "\x1b[0;37;40m" + std::to_string(number) + " of " + std::to_string(count) + Repeat(' ', 5) +
         At(5, 16) + name + At(6, 16) + std::to_string(record.lines) + Repeat(' ', 6) + At(7, 16) +
         std::to_string(record.level) + Repeat(' ', 6) + At(8, 16) + std::to_string(record.score) + Repeat(' ', 10) +
         At(2, 22);
}

std::unique_ptr<VtermScreen> EditorPicture(int number, int count, const ScoreFields& record) {
  auto picture = std::make_unique<VtermScreen>();
  picture->FeedCp437(EditorTemplateBytes() + RecordPanelBytes(number, count, record));
  return picture;
}

std::string PictureDifferences(const char* side, const VtermScreen& terminal, const VtermScreen& picture) {
  // The cursor is compared on its own below, so a picture with the right cells but a misplaced
  // cursor still gives a report.
  std::string report = DifferencesFromScreen(terminal, ScreenOf(picture), 1, 24);
  if (terminal.CursorColumn() != picture.CursorColumn() || terminal.CursorRow() != picture.CursorRow())
    report += "cursor at column " + std::to_string(terminal.CursorColumn()) + " row " +
              std::to_string(terminal.CursorRow()) + ", wanted column " + std::to_string(picture.CursorColumn()) +
              " row " + std::to_string(picture.CursorRow()) + "\n";
  return report.empty() ? "" : side + std::string(":\n") + report;
}

}  // namespace testing_support
