#pragma once
// The editor's fixed screen (rows 1 to 11), the record panel and the help
// line. Everything goes through the door output, so both screens agree.
#include <string>
#include <string_view>

namespace editor {

// The rows of the editor's frame, in pipe codes, as the screen and the
// score bulletin draw them: the title (79 columns); the frame under it with
// its two labels (15 and 8 columns wide, in brackets; 78 columns); the
// bottom frame around a text of 73 columns, which starts in blue.
std::string TitleRow();
std::string FrameRow(std::string_view left, std::string_view right);
std::string HelpFrameRow(std::string_view inside);

void DrawEditorScreen();
void ShowRecord();
void ShowHelp(std::string_view text);
void ClearHelp();

}  // namespace editor
