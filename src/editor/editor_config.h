#pragma once
// The editor's own line of SKORPAD.CFG.

namespace editor {

// Reads line 5 of SKORPAD.CFG into dataPath and counts the score records.
void LoadEditorConfig();

}  // namespace editor
