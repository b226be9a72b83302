#pragma once
// The editor's record panel, one table of its fields: the command key, the
// menu's label, where the value stands, how it is shown, the help line of its
// edit and the most characters the edit takes. The screen's template, the
// record panel and the commands all go by it.
#include <cstdint>
#include <span>
#include <string_view>

namespace editor {

struct PanelField {
  char key;                // the command key, as the menu shows it
  std::string_view label;  // the menu's text
  std::uint8_t row;        // where the value stands
  std::uint8_t column;
  std::uint8_t width;         // a text cut and padded to this width; 0: a number as long as it is
  std::uint8_t blanksAfter;   // blanks after the value shown, over a longer one shown before
  std::uint8_t blanksFirst;   // blanks written over the field before an edit
  std::string_view help;      // the help line of the edit
  std::uint8_t maxLength;     // the most characters the edit takes
  std::string_view menuTail;  // what else the menu's row holds
};

std::span<const PanelField> PanelFields();
// The field of a command key ('/', 'A' to 'D').
const PanelField& PanelFieldOf(char key);

}  // namespace editor
