/*
 * Holds the constant table that the screen's menu, the record panel and the edits share, in the
 * order in which the menu prints its rows.
 */
#include "editor/panel.h"

#include <algorithm>
#include <iterator>

namespace editor {

namespace {

// The name panel ends at column 35, just before the Previous entry.
constexpr PanelField kPanelFields[] = {
    {'/', "Current #", 4, 16, 0, 5, 10, "Enter stakka record to jump to.", 7, ""},
    {'A', "User Name", 5, 16, 20, 0, 0, "User name for current stakka record", 20,
     "                      |08[|09[|08] |01Previous       |08[|09]|08] |01Next"},
    {'B', "Lines", 6, 16, 0, 6, 0, "Number of lines scored.", 6, ""},
    {'C', "Level", 7, 16, 0, 6, 10, "Stakka level user scored.", 7, ""},
    {'D', "Score", 8, 16, 0, 10, 11, "Total score user earned.", 11, ""},
};

}  // namespace

std::span<const PanelField> PanelFields() { return kPanelFields; }

// The key must be in the table, letters in upper case: for another, find_if gives the end, which
// must not be dereferenced.
const PanelField& PanelFieldOf(char key) {
  return *std::find_if(std::begin(kPanelFields), std::end(kPanelFields),
                       [key](const PanelField& field) { return field.key == key; });
}

}  // namespace editor
