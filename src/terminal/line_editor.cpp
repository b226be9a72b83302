#include "skorpad/line_editor.h"

#include <optional>
#include <string>

#include "host/watch/node_socket.h"
#include "kit/settings.h"
#include "pc/pc_keys.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "util/text.h"

namespace terminal {

namespace {

using pc::kBackspace;
using pc::kCtrlL;
using pc::kCtrlY;
using pc::kEnter;
using pc::kEsc;

// The text being edited and the cursor in it, counted from 1 (length + 1 is
// just past the end). The field is maxLength cells wide.
struct Field {
  std::string text;
  std::size_t cursorPos = 1;
  std::uint8_t maxLength = 0;
};

bool Printable(std::uint8_t key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 254); }

std::uint8_t Count(std::size_t n) { return static_cast<std::uint8_t>(n); }

void WriteBlankField(std::uint8_t width) {
  SaveCursor();
  DoorWrite(util::RepeatChar(' ', width));
  RestoreCursor();
}

// The characters from the cursor to the end of the text.
std::string Tail(const Field& f) { return f.text.substr(f.cursorPos - 1); }

void MoveLeft(Field& f) {
  if (f.cursorPos <= 1) return;
  CursorLeft(1);
  --f.cursorPos;
}

void MoveRight(Field& f) {
  if (f.cursorPos > f.text.size()) return;
  CursorRight(1);
  ++f.cursorPos;
}

void MoveHome(Field& f) {
  CursorLeft(Count(f.cursorPos - 1));
  f.cursorPos = 1;
}

void MoveEnd(Field& f) {
  CursorRight(Count(f.text.size() + 1 - f.cursorPos));
  f.cursorPos = f.text.size() + 1;
}

// Removes the character under the cursor; the rest of the line moves left
// and the cell it leaves is blanked. Past the end there is nothing to do.
void DeleteAtCursor(Field& f) {
  if (f.cursorPos > f.text.size()) return;
  SaveCursor();
  f.text.erase(f.cursorPos - 1, 1);
  DoorWrite(Tail(f) + " ");
  RestoreCursor();
}

void Backspace(Field& f) {
  if (f.cursorPos <= 1) return;
  DoorWrite("\b \b");
  --f.cursorPos;
  f.text.erase(f.cursorPos - 1, 1);
  SaveCursor();
  if (f.cursorPos != f.maxLength) DoorWrite(Tail(f) + " ");
  RestoreCursor();
}

// Inserts at the cursor while there is room; a character put in before the
// end redraws the rest of the line behind it.
void Insert(Field& f, std::uint8_t key) {
  if (f.text.size() >= f.maxLength) return;
  const char ch = static_cast<char>(key);
  DoorWrite(std::string(1, ch));
  f.text.insert(f.cursorPos - 1, 1, ch);
  ++f.cursorPos;
  if (f.cursorPos == f.text.size() + 1) return;
  SaveCursor();
  DoorWrite(Tail(f));
  RestoreCursor();
}

void ClearField(Field& f) {
  CursorLeft(Count(f.cursorPos - 1));
  WriteBlankField(f.maxLength);
  f.text.clear();
  f.cursorPos = 1;
}

// Delete removes the character under the cursor. Past the end, where it has
// nothing to remove, a DEL not yet settled as Delete rubs out the character
// before the cursor: it may be xterm's or PuTTY's Backspace.
void Delete(Field& f) {
  if (KeyFlags.delRubsOutPastEnd && f.cursorPos > f.text.size()) {
    Backspace(f);
  } else {
    DeleteAtCursor(f);
  }
}

void ApplyFlags(Field& f) {
  if (KeyFlags.keyLeft) MoveLeft(f);
  if (KeyFlags.keyRight) MoveRight(f);
  if (KeyFlags.keyDelete) Delete(f);
  if (KeyFlags.keyHome) MoveHome(f);
  if (KeyFlags.keyEnd) MoveEnd(f);
}

// An extended local key without a use here (F1, Insert, an Alt letter)
// changes nothing, whatever character its scan code is.
void ApplyKey(Field& f, std::uint8_t key) {
  if (KeyFlags.localScanCode) return;
  if (key == kBackspace) {
    Backspace(f);
  } else if (key == kCtrlY) {
    ClearField(f);
  } else if (key == kCtrlL) {
    RedrawForCallersCtrlL();
  } else if (Printable(key)) {
    Insert(f, key);
  }
}

}  // namespace

std::optional<std::string> DoorInputLineUnlessEsc(std::string_view initialText, std::uint8_t maxLength,
                                                  bool useEditColour) {
  const host::watch::NodeDoing doing("field edit");
  const std::uint8_t entryForeground = CurrentForeground();
  const std::uint8_t entryBackground = CurrentBackground();
  Field f{std::string(initialText.substr(0, maxLength)), 1, maxLength};
  if (useEditColour) SetBackground(kit::DoorSettings.editFieldBackground);
  WriteBlankField(maxLength);
  DoorWrite(f.text);
  f.cursorPos = f.text.size() + 1;
  std::uint8_t key = 0;
  do {
    key = DoorGetKey();
    ApplyFlags(f);
    ApplyKey(f, key);
  } while (key != kEnter && key != kEsc);
  if (useEditColour) SetColors(entryForeground, entryBackground);
  DoorNewLine();
  if (key == kEsc) return std::nullopt;
  return f.text;
}

std::string DoorInputLine(std::string_view initialText, std::uint8_t maxLength, bool useEditColour) {
  return DoorInputLineUnlessEsc(initialText, maxLength, useEditColour).value_or(std::string(initialText));
}

}  // namespace terminal
