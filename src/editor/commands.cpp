#include "editor/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "editor/editor_screen.h"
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
constexpr FieldEdit kScoreEdit{"Total score user earned.", 8, 11, 11};
constexpr FieldEdit kJumpEdit{"Enter stakka record to jump to.", 4, 10, 7};

// Shows the help text, clears the field if asked and lets the user edit the
// starting text in the current colours. The text typed; none when the user
// changed nothing of what the field showed: ESC, or Enter on the starting
// text as the field showed it, so that a value longer than its field is not
// cut by only looking at it.
std::optional<std::string> EditField(const FieldEdit& field, std::string_view startText) {
  ShowHelp(field.helpText);
  terminal::DoorGotoXY(kFieldColumn, field.row);
  if (field.blanksFirst > 0) {
    terminal::DoorWrite(util::RepeatChar(' ', field.blanksFirst));
    terminal::DoorGotoXY(kFieldColumn, field.row);
  }
  std::string text = terminal::DoorInputLine(startText, field.maxLength, false);
  if (text == startText || text == startText.substr(0, field.maxLength)) return std::nullopt;
  return text;
}

// The number typed; none when the field was left as it showed the value.
std::optional<std::int32_t> EditNumber(const FieldEdit& field, std::int32_t value) {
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
std::optional<ScoreRecord> WithEditedNumber(const FieldEdit& edit, Field ScoreRecord::*field) {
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
      static_cast<std::int16_t>(EditNumber(kJumpEdit, Editor.currentNumber).value_or(Editor.currentNumber));
  ReadRecordNumber(number);
  ClearHelp();
  ShowRecord();
}

// The field starts with the name as shown (control bytes made visible); a
// name left as it was shown is not written.
void EditName() {
  const std::optional<std::string> text = EditField(kNameEdit, util::VisibleText(Editor.currentRecord.name));
  std::optional<ScoreRecord> edited;
  if (text) {
    edited = Editor.currentRecord;
    edited->name = *text;
  }
  FinishEdit(ScoreField::name, edited);
}

void EditLines() { FinishEdit(ScoreField::lines, WithEditedNumber(kLinesEdit, &ScoreRecord::lines)); }

void EditLevel() { FinishEdit(ScoreField::level, WithEditedNumber(kLevelEdit, &ScoreRecord::level)); }

void EditScore() { FinishEdit(ScoreField::score, WithEditedNumber(kScoreEdit, &ScoreRecord::score)); }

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
