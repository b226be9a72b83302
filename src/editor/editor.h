#pragma once
// The editor's configuration line, its screen and its command loop.
#include <string_view>

namespace editor {

// Reads line 5 of SKORPAD.CFG into dataPath and counts the score records.
void LoadEditorConfig();

void DrawEditorScreen();
void ShowRecord();
void ShowHelp(std::string_view text);
void ClearHelp();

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
