// The long options' table: every "--" argument must be one of them in the
// form its line gives; the DOS switches and plain words are the door kit's.
#include "editor/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One command line, given without the program name, and the message it must produce.
struct OptionCase {
  std::vector<std::string> parameters;
  std::string fault;  // empty: the command line is good
};

class LongOptionFaultTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(LongOptionFaultTest, NamesTheFirstFault) {
  const OptionCase& c = GetParam();
  // No fault comes back as an empty optional, which value_or turns into the empty string used for
  // a good line.
  EXPECT_EQ(editor::LongOptionFault(c.parameters).value_or(""), c.fault);
}

// Names must match exactly, including case, and only the first fault is reported. The optional
// value of --watch must lie in 1 to 255; a following "/L" is left as a switch of its own, whereas
// --chat takes the same word as its value and rejects it. Control bytes in an unknown name are
// printed as '?', so the escape and bell characters never reach the message.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LongOptionFaultTest,
    ::testing::Values(
        OptionCase{{}, ""}, OptionCase{{"/L", "-N2", "/Pc:\\bbs", "/?", "word", "-x"}, ""},
        OptionCase{{"--check", "/N2", "/L"}, ""}, OptionCase{{"--watch"}, ""}, OptionCase{{"--watch", "255"}, ""},
        OptionCase{{"--watch", "/L"}, ""}, OptionCase{{"--nodes"}, ""}, OptionCase{{"-h"}, ""},
        OptionCase{{"--version"}, ""}, OptionCase{{"--node"}, "unknown option '--node'"},
        OptionCase{{"--chek"}, "unknown option '--chek'"}, OptionCase{{"--versoin"}, "unknown option '--versoin'"},
        OptionCase{{"--HELP"}, "unknown option '--HELP'"}, OptionCase{{"--"}, "unknown option '--'"},
        OptionCase{{"--watch=1"}, "unknown option '--watch=1'"},
        OptionCase{{"--\x1b]2;owned\a"}, "unknown option '--?]2;owned?'"},
        OptionCase{{"--help="}, "unknown option '--help='"},
        OptionCase{{"/L", "--bogus", "--chek"}, "unknown option '--bogus'"},
        OptionCase{{"--watch", "x"}, "bad value 'x' for option '--watch'"},
        OptionCase{{"--watch", "0"}, "bad value '0' for option '--watch'"},
        OptionCase{{"--watch", "256"}, "bad value '256' for option '--watch'"},
        OptionCase{{"--watch", "1", "--bogus"}, "unknown option '--bogus'"}, OptionCase{{"--spy", "3", "--follow"}, ""},
        OptionCase{{"--nodes", "--json"}, ""}, OptionCase{{"--hangup", "7"}, ""},
        OptionCase{{"--hangup"}, "option '--hangup' needs a value: --hangup N"},
        OptionCase{{"--kick", "x"}, "bad value 'x' for option '--kick'"},
        OptionCase{{"--chat", "/L"}, "bad value '/L' for option '--chat'"},
        OptionCase{{"--read-only=1"}, "unknown option '--read-only=1'"}));

TEST(LongOptionsHelpTest, ListsEveryOptionWithItsValue) {
  const std::string help = editor::LongOptionsHelp();
  // This finds the names only; the checks below pin the layout.
  for (const editor::LongOption& option : editor::LongOptions())
    EXPECT_NE(help.find(std::string(option.name)), std::string::npos) << option.name << "\n" << help;
  // The leading line end ties the entry to the start of a line. Descriptions begin after 15
  // characters: 2 + 11 + 2 here, 2 + 10 + 3 for --help, and 15 spaces where a description wraps.
  EXPECT_NE(help.find("\n  --watch [N]  watch node N's console"), std::string::npos) << help;
  EXPECT_NE(help.find("\n  -h, --help   this text\n"), std::string::npos) << help;
  EXPECT_NE(help.find("one line\n               each;"), std::string::npos) << help;
}

}  // namespace
