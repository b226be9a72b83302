#include "editor/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "editor/editor_screen.h"
#include "editor/panel.h"
#include "editor/score_file.h"
#include "host/watch/node_socket.h"
#include "pc/pc_keys.h"
#include "skorpad/line_editor.h"
#include "skorpad/yes_no.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "util/text.h"

namespace editor {

namespace {

// Shows the help text, clears the field if asked and lets the user edit the
// starting text in the current colours. The text typed; none when the user
// changed nothing of what the field showed: ESC, or Enter on the starting
// text as the field showed it, so that a value longer than its field is not
// cut by only looking at it.
std::optional<std::string> EditField(const PanelField& field, std::string_view startText) {
  ShowHelp(field.help);
  terminal::DoorGotoXY(field.column, field.row);
  if (field.blanksFirst > 0) {
    terminal::DoorWrite(util::RepeatChar(' ', field.blanksFirst));
    terminal::DoorGotoXY(field.column, field.row);
  }
  std::string text = terminal::DoorInputLine(startText, field.maxLength, false);
  if (text == startText || text == startText.substr(0, field.maxLength)) return std::nullopt;
  return text;
}

// The number typed; none when the field was left as it showed the value.
std::optional<std::int32_t> EditNumber(const PanelField& field, std::int32_t value) {
  const std::optional<std::string> text = EditField(field, util::NumToStr(value));
  if (!text) return std::nullopt;
  return util::StrToNum(*text);
}

// An accepted field edit goes to the file right away, into that field of
// the record as the file holds it; the panel then shows the stored record.
// A field left as it started writes nothing, so that what the game wrote to
// the record meanwhile stays.
void FinishEdit(ScoreField field, const std::optional<ScoreRecord>& edited) {
  if (edited) StoreEditedField(field, *edited);
  ClearHelp();
  ShowRecord();
}

// The current record with one field changed by an edit; none when the edit
// left the field as it started.
template <typename Field>
std::optional<ScoreRecord> WithEditedNumber(const PanelField& edit, Field ScoreRecord::*field) {
  ScoreRecord edited = Editor.currentRecord;
  const std::optional<std::int32_t> typed = EditNumber(edit, edited.*field);
  if (!typed) return std::nullopt;
  edited.*field = static_cast<Field>(*typed);
  return edited;
}

void RunCommand(std::uint8_t key) {
  switch (key) {
    case '[':
      if (Editor.currentNumber > 1) PreviousRecord();
      break;
    case ']':
      if (Editor.currentNumber < Editor.recordCount) NextRecord();
      break;
    case '/': JumpToRecord(); break;
    case 'A': EditName(); break;
    case 'B': EditLines(); break;
    case 'C': EditLevel(); break;
    case 'D': EditScore(); break;
    case '=': ResetScores(); break;
    case '*': DeleteRecord(); break;
    case pc::kCtrlL: terminal::RedrawForCallersCtrlL(); break;
    default: break;
  }
}

}  // namespace

void RunEditor() {
  const host::watch::NodeDoing doing("command prompt");
  OpenScoreFile();
  ReadRecordNumber(1);
  ShowRecord();
  std::uint8_t key = 0;
  do {
    key = util::UpperCaseChar(terminal::DoorGetKey());
    RunCommand(key);
  } while (key != pc::kEsc);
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
  const auto number =
      static_cast<std::int16_t>(EditNumber(PanelFieldOf('/'), Editor.currentNumber).value_or(Editor.currentNumber));
  ReadRecordNumber(number);
  ClearHelp();
  ShowRecord();
}

// The field starts with the name as shown (control bytes made visible); a
// name left as it was shown is not written.
void EditName() {
  const std::optional<std::string> text = EditField(PanelFieldOf('A'), util::VisibleText(Editor.currentRecord.name));
  std::optional<ScoreRecord> edited;
  if (text) {
    edited = Editor.currentRecord;
    edited->name = *text;
  }
  FinishEdit(ScoreField::name, edited);
}

void EditLines() { FinishEdit(ScoreField::lines, WithEditedNumber(PanelFieldOf('B'), &ScoreRecord::lines)); }

void EditLevel() { FinishEdit(ScoreField::level, WithEditedNumber(PanelFieldOf('C'), &ScoreRecord::level)); }

void EditScore() { FinishEdit(ScoreField::score, WithEditedNumber(PanelFieldOf('D'), &ScoreRecord::score)); }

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
