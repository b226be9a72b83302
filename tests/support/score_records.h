#pragma once
// Records of STAKKA.DAT as the tests build and read them, independently of
// the program: 44 bytes each, a Pascal string name of up to 36 characters in
// bytes 0 to 36, the level in byte 37, lines in 38-39 and the score in 40-43,
// both little-endian.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace testing_support {

inline constexpr int kScoreRecordSize = 44;
inline constexpr std::size_t kNameFieldSize = 36;
inline constexpr std::size_t kLevelAt = 37;
inline constexpr std::size_t kLinesAt = 38;
inline constexpr std::size_t kScoreAt = 40;

// One record, field by field. The filler fills the name field past the
// name when the record is made into bytes; records compare by their four
// fields only, as those bytes mean nothing.
struct ScoreFields {
  std::string name;
  std::uint8_t level = 0;
  std::uint16_t lines = 0;
  std::int32_t score = 0;
  char filler = '\0';

  bool operator==(const ScoreFields& other) const {
    return name == other.name && level == other.level && lines == other.lines && score == other.score;
  }
};

void PrintTo(const ScoreFields& fields, std::ostream* out);

// A record as the editor blanks it.
inline const ScoreFields kBlankFields{.name = "---"};

// Record n (from 1) of a numbered file: "Player n", level n, lines 10 n,
// score 1000 n.
ScoreFields NumberedFields(int n, char filler = '\0');

// The 44 bytes of a record.
std::string RecordBytes(const ScoreFields& fields);
// The fields of a 44-byte record; the filler is the first byte past the name.
ScoreFields FieldsOf(std::string_view record);
// The 44 bytes of a record with the fields put in: the name field's bytes
// past the name stay as they were, as the editor keeps them.
std::string WithFields(std::string record, const ScoreFields& fields);

// The size of a file of whole records; where record n (from 1) starts in a
// file, and its 44 bytes.
std::size_t ScoreFileSize(int records);
std::size_t RecordStart(int number);
std::string RecordOf(std::string_view file, int number);
// The file with record n's fields changed by the edit, as the editor stores
// them.
std::string WithRecordEdited(std::string file, int number, const std::function<void(ScoreFields&)>& edit);

// A file of numbered records 1 to count.
std::string NumberedScoreFile(int count, char filler = '\0');

}  // namespace testing_support
