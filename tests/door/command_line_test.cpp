// The command line: the switches /L, /N, /P and /? with either prefix, and
// the help screen.
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "door/local_login.h"
#include "door/startup.h"
#include "kit/settings.h"
#include "screen/console.h"
#include "support/door_files.h"

namespace {

using testing_support::DoorFilesTest;

class CommandLineTest : public DoorFilesTest {
 protected:
  // Sets the drop path afresh on every call, so a /P of one case cannot leak into the next. The
  // parameters must be stored before ParseDoorCommandLine, which is handed only the configuration
  // lines.
  void Parse(const std::vector<std::string>& parameters) {
    door::SetCommandLine(parameters);
    lines.dropPath = "C:\\BBS\\";
    door::ParseDoorCommandLine(lines);
  }

  // Stands in for what the configuration file would have supplied; the parser changes its drop
  // path in place.
  door::DoorConfigLines lines;
};

// Only the letter after the prefix counts, so "/LXYZ" works like "/L". A bare letter, a bare
// prefix and a backslash do not, and unknown parameters do not stop the search.
TEST_F(CommandLineTest, LocalLoginSwitch) {
  const struct {
    std::vector<std::string> parameters;
    bool requested;
  } cases[] = {
      {{}, false},      {{"/l"}, true}, {{"-L"}, true}, {{"/LXYZ"}, true},
      {{"L"}, false},   {{"/"}, false}, {{"-"}, false}, {{"/X", "foo", "-l"}, true},
      {{"\\L"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parameters));
    // Both flags start out true, so the false results below prove that parsing clears them rather
    // than that nobody touched them.
    kit::CallerInfo.localLoginRequested = true;
    kit::CallerInfo.localMode = true;
    Parse(c.parameters);
    EXPECT_EQ(kit::CallerInfo.localLoginRequested, c.requested);
    EXPECT_FALSE(kit::CallerInfo.localMode);
    // The path already ends in a backslash, and parsing must not add a second one.
    EXPECT_EQ(lines.dropPath, "C:\\BBS\\");
  }
}

// A missing, zero, unreadable or too large number gives node 1; 255 is the largest node accepted
// here. The last switch wins even when it is bad, so "/N3" then "/N0" gives 1, not 3. "$0A" is
// read as hexadecimal 10.
TEST_F(CommandLineTest, NodeSwitch) {
  const struct {
    std::vector<std::string> parameters;
    int node;
  } cases[] = {
      {{}, 1},        {{"/N0"}, 1},     {{"/N"}, 1},         {{"/NABC"}, 1},      {{"/N256"}, 1},  {{"/N257"}, 1},
      {{"/N12"}, 12}, {{"-n255"}, 255}, {{"/N3", "/N7"}, 7}, {{"/N3", "/N0"}, 1}, {{"/N$0A"}, 10}, {{"/N 4"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parameters));
    Parse(c.parameters);
    EXPECT_EQ(kit::CallerInfo.nodeNumber, c.node);
  }
}

TEST_F(CommandLineTest, DropPathSwitch) {
  // Three characters and 37 more make 40. The expected path keeps 32 of them, 3 + 29, and then
  // gets its backslash.
  const std::string long40 = "C:\\" + std::string(37, 'x');
  const struct {
    std::vector<std::string> parameters;
    std::string dropPath;
  } cases[] = {
      // The path is kept as written: where case tells names apart, it leads
      // to the directory so spelt.
      {{"/pc:\\bbs\\node2"}, "c:\\bbs\\node2\\"},
      {{"-PC:\\BBS\\NODE2\\"}, "C:\\BBS\\NODE2\\"},
      {{"/P"}, "\\"},
      {{"/P" + long40}, "C:\\" + std::string(29, 'x') + "\\"},
      {{"/PA:\\ONE", "/PB:\\TWO"}, "B:\\TWO\\"},
      // A Linux path is kept whole (up to 255 characters) in its own case
      // and ends in "/".
      {{"/P/srv/bbs/" + std::string(200, 'n')}, "/srv/bbs/" + std::string(200, 'n') + "/"},
      {{"-p/srv/BBS/node1/"}, "/srv/BBS/node1/"},
      {{"/P/" + std::string(300, 'n')}, "/" + std::string(254, 'n')},
  };
  // The last case starts with 301 characters after the switch: the cut to 255 leaves no room for a
  // closing "/", so none is added.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parameters));
    Parse(c.parameters);
    EXPECT_EQ(lines.dropPath, c.dropPath);
  }
}

TEST_F(CommandLineTest, EmptyDropPathGetsItsBackslashHereToo) {
  door::SetCommandLine({});
  lines.dropPath = "";
  door::ParseDoorCommandLine(lines);
  EXPECT_EQ(lines.dropPath, "\\");
}

TEST_F(CommandLineTest, ParametersBeyondTheFifteenthAreIgnored) {
  // Fourteen fillers put "/N9" in the fifteenth place, the last one read, and "/L" in the
  // sixteenth.
  std::vector<std::string> parameters(14, "X");
  parameters.push_back("/N9");
  parameters.push_back("/L");
  Parse(parameters);
  EXPECT_EQ(kit::CallerInfo.nodeNumber, 9);
  EXPECT_FALSE(kit::CallerInfo.localLoginRequested);
}

// Switches act in the order given: "/N5" has taken effect by the time help ends the run, "/N9" and
// "/L" have not.
TEST_F(CommandLineTest, HelpEndsTheProgramAndLaterParametersAreNotLookedAt) {
  door::SetCommandLine({"/N5", "-?", "/N9", "/L"});
  EXPECT_EQ(ExitCodeOf([&] { door::ParseDoorCommandLine(lines); }), 0);
  EXPECT_EQ(kit::CallerInfo.nodeNumber, 5);
  EXPECT_FALSE(kit::CallerInfo.localLoginRequested);
}

TEST_F(CommandLineTest, HelpScreen) {
  screen::TextAttribute = 0x03;
  door::SetCommandLine({"/?"});
  EXPECT_EQ(ExitCodeOf([&] { door::ParseDoorCommandLine(lines); }), 0);
  const std::vector<std::string> expected{
      "",
      "[command line help]",
      "",
      " usage: DOOR.EXE [{-/}][command][paramaters]",
      "",
      " note: both \"/\" and \"-\" will work as the command line prefix",
      "",
      " Paramaters:",
      "",
      "   /L               : local mode (no modem i/o)",
      "   /N<node #>       : load node <node #>",
      "   /P<path>         : specify drop file path",
      "   /?               : this help screen",
      "",
      "",
  };
  // Screen rows count from 1 and the vector from 0, hence the shift by one.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Row(static_cast<int>(i + 1)), expected[i]) << "row " << i + 1;
  // The fifteenth expected row is the empty one on which the cursor comes to rest.
  EXPECT_EQ(screen::ConsoleWhereY(), 15);
  EXPECT_EQ(AttrAt(1, 2), 0x08);  // [
  EXPECT_EQ(AttrAt(2, 2), 0x0B);  // c
  EXPECT_EQ(AttrAt(3, 2), 0x03);  // ommand
  // A blank, "usage:" and another blank fill columns 1 to 8, so the program name starts at column
  // 9.
  EXPECT_EQ(AttrAt(9, 4), 0x0B);  // DOOR.EXE
  EXPECT_EQ(AttrAt(2, 8), 0x07);  // the plain lines in light grey
  EXPECT_EQ(AttrAt(4, 10), 0x07);
}

}  // namespace
