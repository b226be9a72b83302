#include "editor/editor_screen.h"

#include <string>

#include "editor/panel.h"
#include "editor/score_file.h"
#include "screen/console.h"
#include "skorpad/bounded_string.h"
#include "terminal/output.h"
#include "util/text.h"

namespace editor {

namespace {

constexpr int kHelpColumn = 4;
constexpr int kHelpRow = 11;
constexpr int kCommandColumn = 22;
constexpr int kCommandRow = 2;
constexpr std::uint8_t kHelpWidth = 72;
constexpr std::uint8_t kHelpFrameInside = 73;

std::string Blanks(std::uint8_t count) { return util::RepeatChar(' ', count); }
std::string Bytes(char ch, std::uint8_t count) { return util::RepeatChar(ch, count); }

void PrintTitleRow() { terminal::DoorPrintLn(TitleRow()); }

void PrintPromptRow() { terminal::DoorPrintLn(FrameRow("|01command:       ", "|01esc|08/|01quit")); }

// A row for each panel field, then the commands on the whole file.
void PrintMenuRows() {
  for (const PanelField& field : PanelFields())
    terminal::DoorPrintLn("|08[|09" + std::string(1, field.key) + "|08] |01" + std::string(field.label) +
                          std::string(field.menuTail));
  terminal::DoorPrintLn("|08[|09=|08] |01Reset Stakka Scores" + Blanks(12) + "|08[|09*|08] |01Delete Record");
}

void PrintHelpFrameRow() { terminal::DoorPrintLn(HelpFrameRow(Blanks(kHelpFrameInside))); }

// A value as its field shows it: a text cut to the field's width and padded
// with blanks, a number as long as it is; then the field's blanks after it.
std::string Shown(const PanelField& field, std::string_view value) {
  std::string shown(value);
  if (field.width > 0) {
    shown = util::Cut(value, field.width);
    shown.append(field.width - shown.size(), ' ');
  }
  return shown + Blanks(field.blanksAfter);
}

// The value at its field; a colour's pipe code, when given, goes first.
void ShowField(char key, std::string_view value, std::string_view colour = {}) {
  const PanelField& field = PanelFieldOf(key);
  terminal::DoorGotoXY(field.column, field.row);
  if (colour.empty())
    terminal::DoorWrite(Shown(field, value));
  else
    terminal::DoorPrint(std::string(colour) + Shown(field, value));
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
  // The panel's values in grey, the record number first.
  ShowField('/', util::NumToStr(Editor.currentNumber) + " of " + util::NumToStr(Editor.recordCount), "|07");
  // The name with its control bytes made visible.
  ShowField('A', util::VisibleText(record.name));
  ShowField('B', util::NumToStr(record.lines));
  ShowField('C', util::NumToStr(record.level));
  ShowField('D', util::NumToStr(record.score));
  terminal::DoorGotoXY(kCommandColumn, kCommandRow);
}

// Writes over the line without erasing it, so a shorter text after a longer one needs ClearHelp in
// between, as the edit commands do.
void ShowHelp(std::string_view text) {
  const int column = screen::ConsoleWhereX();
  const int row = screen::ConsoleWhereY();
  terminal::DoorGotoXY(kHelpColumn, kHelpRow);
  terminal::DoorPrint(util::Cut("|09" + std::string(text)));
  screen::ConsoleGotoXY(column, row);
}

// Also wipes the question of ResetScores, which is written at the same position. The 72 blanks end
// at column 75, inside the frame's bracket at 77.
void ClearHelp() {
  const int column = screen::ConsoleWhereX();
  const int row = screen::ConsoleWhereY();
  terminal::DoorGotoXY(kHelpColumn, kHelpRow);
  terminal::DoorWrite(Blanks(kHelpWidth));
  terminal::DoorGotoXY(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

}  // namespace editor
