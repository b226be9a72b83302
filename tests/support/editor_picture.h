#pragma once
// The score editor's screen as sysop and caller should see it, built from
// the template and the record panel independently of the program: the bytes
// a caller's terminal receives for a fresh draw, and the picture they give.
#include <memory>
#include <string>

#include "support/score_records.h"
#include "support/vterm_screen.h"

namespace testing_support {

// The caller's bytes for the template: the clear and the cursor home, then
// rows 1 to 11 with their colour changes, ending in dark grey.
std::string EditorTemplateBytes();

// The caller's bytes for the record panel, from any colour: light grey, the
// record number of the count, the name (cut to 20 and padded to column 35),
// lines, level and score, then the cursor at the command position.
std::string RecordPanelBytes(int number, int count, const ScoreFields& record);

// A terminal that shows the template with the given record in its panel
// and the cursor at the command position.
std::unique_ptr<VtermScreen> EditorPicture(int number, int count, const ScoreFields& record);

// Where a terminal differs from a picture on rows 1 to 24, cursor included,
// headed by the side's name; "" when they agree.
std::string PictureDifferences(const char* side, const VtermScreen& terminal, const VtermScreen& picture);

}  // namespace testing_support
