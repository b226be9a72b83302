#include "editor/commands.h"

#include <cstdint>
#include <string>

#include "editor/editor_screen.h"
#include "editor/score_file.h"
#include "pc/pc_keys.h"
#include "terminal/input.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "terminal/yes_no.h"
#include "util/text.h"

namespace editor {

namespace {

constexpr int kFieldColumn = 16;

struct FieldEdit {
  const char* helpText;
  std::uint8_t row;
  std::uint8_t blanksFirst;
  std::uint8_t maxLength;
};

constexpr FieldEdit kNameEdit{"User name for current stakka record", 5, 0, 20};
constexpr FieldEdit kLinesEdit{"Number of lines scored.", 6, 0, 6};
constexpr FieldEdit kLevelEdit{"Stakka level user scored.", 7, 10, 7};
constexpr FieldEdit kScoreEdit{"Total score user earned.", 8, 11, 7};
constexpr FieldEdit kJumpEdit{"Enter stakka record to jump to.", 4, 10, 7};

// Shows the help text, clears the field if asked and lets the user edit the
// starting text in the current colours (ESC gives the starting text back).
std::string EditField(const FieldEdit& field, std::string_view startText) {
  ShowHelp(field.helpText);
  terminal::DoorGotoXY(kFieldColumn, field.row);
  if (field.blanksFirst > 0) {
    terminal::DoorWrite(util::RepeatChar(' ', field.blanksFirst));
    terminal::DoorGotoXY(kFieldColumn, field.row);
  }
  return terminal::DoorInputLine(startText, field.maxLength, false);
}

std::int32_t EditNumber(const FieldEdit& field, std::int32_t value) {
  return util::StrToNum(EditField(field, util::NumToStr(value)));
}

// An accepted field edit goes to the file right away, into that field of
// the record as the file holds it; the panel then shows the stored record.
void FinishEdit(ScoreField field, const ScoreRecord& edited) {
  StoreEditedField(field, edited);
  ClearHelp();
  ShowRecord();
}

void RunCommand(std::uint8_t key) {
  switch (key) {
    case '[':
      if (Editor.currentNumber > 1) PreviousRecord();
      break;
    case ']':
      if (Editor.currentNumber < Editor.recordCount) NextRecord();
      break;
    case '/':
      JumpToRecord();
      break;
    case 'A':
      EditName();
      break;
    case 'B':
      EditLines();
      break;
    case 'C':
      EditLevel();
      break;
    case 'D':
      EditScore();
      break;
    case '=':
      ResetScores();
      break;
    case '*':
      DeleteRecord();
      break;
    case host::kCtrlL:
      terminal::RedrawForCallersCtrlL();
      break;
    default:
      break;
  }
}

}  // namespace

void RunEditor() {
  OpenScoreFile();
  ReadRecordNumber(1);
  ShowRecord();
  std::uint8_t key = 0;
  do {
    key = util::UpperCaseChar(terminal::DoorGetKey());
    RunCommand(key);
  } while (key != host::kEsc);
  CloseScoreFile();
}

void PreviousRecord() {
  ReadPreviousRecord();
  ShowRecord();
}

void NextRecord() {
  ReadNextRecord();
  ShowRecord();
}

void JumpToRecord() {
  if (Editor.recordChanged) WriteBackRecord();
  const auto number = static_cast<std::int16_t>(EditNumber(kJumpEdit, Editor.currentNumber));
  ReadRecordNumber(number);
  ClearHelp();
  ShowRecord();
}

// The field starts with the name as shown (control bytes made visible); a
// name left as it was shown keeps its stored bytes.
void EditName() {
  ScoreRecord edited = Editor.currentRecord;
  const std::string shown = util::VisibleText(edited.name);
  const std::string text = EditField(kNameEdit, shown);
  if (text != shown) edited.name = text;
  FinishEdit(ScoreField::name, edited);
}

void EditLines() {
  ScoreRecord edited = Editor.currentRecord;
  edited.lines = static_cast<std::uint16_t>(EditNumber(kLinesEdit, edited.lines));
  FinishEdit(ScoreField::lines, edited);
}

void EditLevel() {
  ScoreRecord edited = Editor.currentRecord;
  edited.level = static_cast<std::uint8_t>(EditNumber(kLevelEdit, edited.level));
  FinishEdit(ScoreField::level, edited);
}

void EditScore() {
  ScoreRecord edited = Editor.currentRecord;
  edited.score = EditNumber(kScoreEdit, edited.score);
  FinishEdit(ScoreField::score, edited);
}

// The blanked record goes to the file right away, whole.
void DeleteRecord() {
  MakeBlankRecord(Editor.currentRecord);
  Editor.recordChanged = true;
  WriteBackRecord();
  ShowRecord();
}

void ResetScores() {
  terminal::DoorGotoXY(4, 11);
  terminal::SetForeground(9);
  terminal::DoorWrite("Are you sure? ");
  if (terminal::DoorYesNo(false)) WriteBlankRecords();
  ClearHelp();
  ShowRecord();
}

}  // namespace editor
