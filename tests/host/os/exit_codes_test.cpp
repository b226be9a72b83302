// The exit codes as README.md and the manual page list them are the codes of
// the table, no more and no fewer.
#include "host/os/exit_codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text from the line that starts with start to the next line that starts
// with next.
std::string Section(const std::string& text, const std::string& start, const std::string& next) {
  const std::size_t from = text.find("\n" + start);
  if (from == std::string::npos) return std::string();
  const std::size_t to = text.find("\n" + next, from + 1);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The numbers standing as words of their own (digits between non-word
// characters), read by hand: std::regex draws a false uninitialised warning
// from g++ 12 under the sanitizers.
std::set<int> NumbersIn(const std::string& text) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  std::set<int> numbers;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    const bool alone = end > i && (i == 0 || !word(text[i - 1])) && (end == text.size() || !word(text[end]));
    if (alone) numbers.insert(std::stoi(text.substr(i, end - i)));
    i = end > i ? end : i + 1;
  }
  return numbers;
}

std::set<int> TableCodes() {
  std::set<int> codes;
  for (const host::os::ExitCodeRow& row : host::os::ExitCodes()) codes.insert(host::os::CodeOf(row.code));
  return codes;
}

// The first cell of each row of the README's exit-code table.
std::set<int> ReadmeCodes() {
  std::istringstream section(Section(FileText(SKORPAD_SOURCE_DIR "/README.md"), "### Exit codes", "#"));
  std::set<int> codes;
  for (std::string line; std::getline(section, line);) {
    if (!line.starts_with("| ") || line.starts_with("| code")) continue;
    const std::set<int> cell = NumbersIn(line.substr(0, line.find('|', 1)));
    codes.insert(cell.begin(), cell.end());
  }
  return codes;
}

// The tag line after each .TP of the manual page's EXIT STATUS.
std::set<int> ManualCodes() {
  std::istringstream section(Section(FileText(SKORPAD_SOURCE_DIR "/man/skorpad.1"), ".SH EXIT STATUS", ".SH"));
  std::set<int> codes;
  bool tag = false;
  for (std::string line; std::getline(section, line);) {
    if (tag) {
      const std::set<int> cell = NumbersIn(line);
      codes.insert(cell.begin(), cell.end());
    }
    tag = line == ".TP";
  }
  return codes;
}

TEST(ExitCodesTest, ReadmeAndManualListTheTableCodes) {
  EXPECT_EQ(ReadmeCodes(), TableCodes()) << "README.md, Exit codes";
  EXPECT_EQ(ManualCodes(), TableCodes()) << "man/skorpad.1, EXIT STATUS";
}

TEST(ExitCodesTest, EveryCodeHasAMeaningAndOtherCodesAreIoErrors) {
  for (const host::os::ExitCodeRow& row : host::os::ExitCodes())
    EXPECT_FALSE(host::os::ExitCodeMeaning(host::os::CodeOf(row.code)).empty()) << host::os::CodeOf(row.code);
  EXPECT_EQ(host::os::ExitCodeMeaning(28), "I/O error");
  EXPECT_EQ(host::os::ExitCodeRemedy(28), "");
}

}  // namespace
