/*
 * Converts score records between ScoreFields and their bytes, independent of the host's byte
 * order. WithFields does the writing: RecordBytes gives it a record full of filler, while
 * WithRecordEdited gives it the existing record, so the bytes past the name survive an edit.
 */
#include "support/score_records.h"

namespace testing_support {

namespace {

std::uint32_t LittleEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  // Goes from the last byte to the first: E8 03 gives 3, then 3 * 256 + 232 = 1000.
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

void PutLittleEndian(std::string& record, std::size_t at, std::uint32_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) record[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

void PrintTo(const ScoreFields& fields, std::ostream* out) {
  *out << "{\"" << fields.name << "\", level " << int{fields.level} << ", lines " << fields.lines << ", score "
       << fields.score << "}";
}

// The level keeps only the low eight bits of n, so record 256 has level 0.
ScoreFields NumberedFields(int n, char filler) {
  return {.name = "Player " + std::to_string(n),
          .level = static_cast<std::uint8_t>(n),
          .lines = static_cast<std::uint16_t>(10 * n),
          .score = 1000 * n,
          .filler = filler};
}

std::string RecordBytes(const ScoreFields& fields) {
  return WithFields(std::string(kScoreRecordSize, fields.filler), fields);
}

ScoreFields FieldsOf(std::string_view record) {
  ScoreFields fields;
  const std::size_t length = static_cast<std::uint8_t>(record.at(0));
  // A length byte above 36 is cut to the field, so the name cannot take in the level.
  fields.name = std::string(record.substr(1, length < kNameFieldSize ? length : kNameFieldSize));
  // A full name leaves no byte past it, and the filler stays zero.
  if (length < kNameFieldSize) fields.filler = record.at(1 + length);
  fields.level = static_cast<std::uint8_t>(record.at(kLevelAt));
  fields.lines = static_cast<std::uint16_t>(LittleEndian(record.substr(kLinesAt, 2)));
  fields.score = static_cast<std::int32_t>(LittleEndian(record.substr(kScoreAt, 4)));
  return fields;
}

std::string WithFields(std::string record, const ScoreFields& fields) {
  // The name must fit in 36 characters, or it would run into the level byte and those after it.
  record[0] = static_cast<char>(fields.name.size());
  record.replace(1, fields.name.size(), fields.name);
  record[kLevelAt] = static_cast<char>(fields.level);
  PutLittleEndian(record, kLinesAt, fields.lines, 2);
  PutLittleEndian(record, kScoreAt, static_cast<std::uint32_t>(fields.score), 4);
  return record;
}

std::size_t ScoreFileSize(int records) {
  return static_cast<std::size_t>(kScoreRecordSize) * static_cast<std::size_t>(records);
}

// Record 1 starts at 0 and record 3 at 88.
std::size_t RecordStart(int number) { return ScoreFileSize(number - 1); }

std::string RecordOf(std::string_view file, int number) {
  return std::string(file.substr(RecordStart(number), kScoreRecordSize));
}

std::string WithRecordEdited(std::string file, int number, const std::function<void(ScoreFields&)>& edit) {
  const std::string record = RecordOf(file, number);
  ScoreFields fields = FieldsOf(record);
  edit(fields);
  // The new record has the old one's length, so the records after it do not move.
  return file.replace(RecordStart(number), kScoreRecordSize, WithFields(record, fields));
}

std::string NumberedScoreFile(int count, char filler) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += RecordBytes(NumberedFields(n, filler));
  return bytes;
}

}  // namespace testing_support
