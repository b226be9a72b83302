#pragma once
// The one filter for every text that reaches a terminal from outside (a
// socket peer, a drop file, a configuration file, the command line): a
// control byte is shown as "?", so the text is seen, never acted on.
#include <string>
#include <string_view>

namespace pc {

// The text with every control byte (below 32, and 127) replaced by "?".
std::string VisibleText(std::string_view text);

// Code page 437 text for a UTF-8 terminal: the control bytes as VisibleText
// shows them, every other byte as its glyph (so no byte from outside can
// make a C1 control either).
std::string VisibleUtf8(std::string_view cp437);

}  // namespace pc
