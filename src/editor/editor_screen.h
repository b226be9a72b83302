#pragma once
// The editor's fixed screen (rows 1 to 11), the record panel and the help
// line. Everything goes through the door output, so both screens agree.
#include <string_view>

namespace editor {

void DrawEditorScreen();
void ShowRecord();
void ShowHelp(std::string_view text);
void ClearHelp();

}  // namespace editor
