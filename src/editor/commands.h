#pragma once
// The editor's command loop: one key per command, read while the cursor waits
// at the command position. Every accepted change is written to STAKKA.DAT at
// once, so a run that ends inside a key wait loses nothing.

namespace editor {

void RunEditor();
void PreviousRecord();
void NextRecord();
void JumpToRecord();
void EditName();
void EditLines();
void EditLevel();
void EditScore();
void DeleteRecord();
void ResetScores();

}  // namespace editor
