#include "editor/editor_screen.h"

#include <string>

#include "editor/score_file.h"
#include "screen/console.h"
#include "skorpad/bounded_string.h"
#include "terminal/output.h"
#include "util/text.h"

namespace editor {

namespace {

constexpr int kPanelColumn = 16;
constexpr int kNumberRow = 4;
constexpr int kHelpColumn = 4;
constexpr int kHelpRow = 11;
constexpr int kCommandColumn = 22;
constexpr int kCommandRow = 2;
// The name panel ends at column 35, just before the Previous entry.
constexpr std::uint8_t kShownNameWidth = 20;
constexpr std::uint8_t kHelpWidth = 72;
constexpr std::uint8_t kHelpFrameInside = 73;

std::string Blanks(std::uint8_t count) { return util::RepeatChar(' ', count); }
std::string Bytes(char ch, std::uint8_t count) { return util::RepeatChar(ch, count); }

void PrintTitleRow() { terminal::DoorPrintLn(TitleRow()); }

void PrintPromptRow() { terminal::DoorPrintLn(FrameRow("|01command:       ", "|01esc|08/|01quit")); }

void PrintMenuRows() {
  terminal::DoorPrintLn("|08[|09/|08] |01Current #");
  terminal::DoorPrintLn("|08[|09A|08] |01User Name" + Blanks(22) + "|08[|09[|08] |01Previous" + Blanks(7) +
                        "|08[|09]|08] |01Next");
  terminal::DoorPrintLn("|08[|09B|08] |01Lines");
  terminal::DoorPrintLn("|08[|09C|08] |01Level");
  terminal::DoorPrintLn("|08[|09D|08] |01Score");
  terminal::DoorPrintLn("|08[|09=|08] |01Reset Stakka Scores" + Blanks(12) + "|08[|09*|08] |01Delete Record");
}

void PrintHelpFrameRow() { terminal::DoorPrintLn(HelpFrameRow(Blanks(kHelpFrameInside))); }

// The name as the panel shows it: its control bytes made visible, cut to its
// width and padded with blanks.
std::string ShownName(std::string_view name) {
  std::string shown = util::Cut(util::VisibleText(name), kShownNameWidth);
  shown.append(kShownNameWidth - shown.size(), ' ');
  return shown;
}

void WriteAt(int row, const std::string& text) {
  terminal::DoorGotoXY(kPanelColumn, row);
  terminal::DoorWrite(text);
}

}  // namespace

std::string TitleRow() {
  return "|08\xDE\xDC" + Blanks(20) + "|01- Zandrell v1.00a26 Stakka Editor -" + Blanks(21) + "|08\xDD";
}

std::string FrameRow(std::string_view left, std::string_view right) {
  return "|08 \xDF\xB2" + Bytes('\xDC', 6) + "\xB2\xFE[" + std::string(left) + "|08]\xFE" + Bytes('\xDC', 10) + "\xFE" +
         Bytes('\xDC', 17) + "\xFE[" + std::string(right) + "|08]\xFE\xB2" + Bytes('\xDC', 6) + "\xB2\xDF";
}

std::string HelpFrameRow(std::string_view inside) { return "|08\xDF\xFE|01[" + std::string(inside) + "]|08\xFE\xDF"; }

void DrawEditorScreen() {
  terminal::DoorClearScreen();
  PrintTitleRow();
  PrintPromptRow();
  terminal::DoorWriteLn("");
  PrintMenuRows();
  terminal::DoorWriteLn("");
  PrintHelpFrameRow();
}

void ShowRecord() {
  const ScoreRecord& record = Editor.currentRecord;
  terminal::DoorGotoXY(kPanelColumn, kNumberRow);
  terminal::DoorPrint("|07" + util::NumToStr(Editor.currentNumber) + " of " + util::NumToStr(Editor.recordCount) +
                      Blanks(5));
  WriteAt(5, ShownName(record.name));
  WriteAt(6, util::NumToStr(record.lines) + Blanks(6));
  WriteAt(7, util::NumToStr(record.level) + Blanks(5));
  WriteAt(8, util::NumToStr(record.score) + Blanks(9));
  terminal::DoorGotoXY(kCommandColumn, kCommandRow);
}

void ShowHelp(std::string_view text) {
  const int column = screen::ConsoleWhereX();
  const int row = screen::ConsoleWhereY();
  terminal::DoorGotoXY(kHelpColumn, kHelpRow);
  terminal::DoorPrint(util::Cut("|09" + std::string(text)));
  screen::ConsoleGotoXY(column, row);
}

void ClearHelp() {
  const int column = screen::ConsoleWhereX();
  const int row = screen::ConsoleWhereY();
  terminal::DoorGotoXY(kHelpColumn, kHelpRow);
  terminal::DoorWrite(Blanks(kHelpWidth));
  terminal::DoorGotoXY(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

}  // namespace editor
