#pragma once
// One record of STAKKA.DAT as the editor holds it.
#include <cstdint>

#include "skorpad/bounded_string.h"

namespace editor {

struct ScoreRecord {
  util::BoundedString<36> name;
  // The name field's 36 bytes as last read or written: the bytes beyond the
  // length of name are written back from here unchanged.
  std::uint8_t nameBytes[36] = {};
  std::uint8_t level = 0;
  std::uint16_t lines = 0;
  std::int32_t score = 0;
};

// The blank record: name "---", level, lines and score 0; the name field's
// bytes beyond the name are left as they are.
void MakeBlankRecord(ScoreRecord& record);

}  // namespace editor
