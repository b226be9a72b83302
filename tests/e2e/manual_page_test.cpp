// The manual page's synopsis and the usage that --help prints name the same
// forms of the command line, each with the same switches in the same order.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A form as both write it, without spaces and the <> around placeholders:
// "[/L][/Nnode][/Ppath][/?]".
std::string Compact(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '<' && c != '>' && c != '"') out.push_back(c);
  return out;
}

// The forms of the usage: "Usage: skorpad ..." and the lines below it
// that name skorpad again, up to the first empty line.
std::vector<std::string> UsageForms(const std::string& help) {
  std::vector<std::string> forms;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line) && !line.empty();) {
    const std::size_t at = line.find("skorpad ");
    if (at != std::string::npos) forms.push_back(Compact(line.substr(at + 8)));
  }
  return forms;
}

// The forms of the SYNOPSIS section: one per .SY ... .YS, its macros'
// arguments joined (\c, \- and the quotes as roff reads them).
std::vector<std::string> SynopsisForms(const std::string& page) {
  std::vector<std::string> forms;
  std::istringstream in(page);
  bool inSynopsis = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH")) inSynopsis = line == ".SH SYNOPSIS";
    if (!inSynopsis) continue;
    if (line.starts_with(".SY")) {
      forms.emplace_back();
      continue;
    }
    if (line.starts_with(".YS") || forms.empty()) continue;
    std::string text = line.starts_with(".") ? line.substr(std::min(line.find(' '), line.size())) : line;
    for (std::size_t at; (at = text.find("\\c")) != std::string::npos;) text.erase(at, 2);
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
    forms.back() += Compact(text);
  }
  return forms;
}

std::string Joined(const std::vector<std::string>& forms) {
  std::string text;
  for (const std::string& form : forms) text += "  skorpad " + form + "\n";
  return text;
}

TEST(ManualPageTest, TheSynopsisNamesTheFormsOfTheUsage) {
  std::ifstream in(SKORPAD_SOURCE_DIR "/man/skorpad.1");
  std::ostringstream page;
  page << in.rdbuf();
  FILE* door = popen(SKORPAD_BINARY " --help", "r");
  ASSERT_NE(door, nullptr);
  std::string help;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, door)) > 0;) help.append(buffer, n);
  ASSERT_EQ(pclose(door), 0);
  const auto usage = UsageForms(help);
  ASSERT_FALSE(usage.empty()) << help;
  EXPECT_EQ(SynopsisForms(page.str()), usage) << "the manual page's synopsis:\n"
                                              << Joined(SynopsisForms(page.str())) << "--help:\n"
                                              << Joined(usage);
}

}  // namespace
