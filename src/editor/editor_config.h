#pragma once
// The editor's own line of SKORPAD.CFG.
#include <string>

namespace editor {

// Reads line 5 of SKORPAD.CFG into dataPath and counts the score records.
void LoadEditorConfig();

// The same for a data directory given otherwise (--data): one trailing
// backslash (or slash of a Linux path) dropped, STAKKA.DAT looked for in it
// and counted, the run ended as the door's when it is missing.
void UseDataPath(std::string dataPath);

}  // namespace editor
