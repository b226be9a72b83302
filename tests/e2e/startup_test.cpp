// The door's start-up as a BBS sees it: the program run headless (standard
// output a pipe, standard input a file) in a temporary directory; every
// start-up report arrives on standard output as plain text with its exit code.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct RunResult {
  int exitCode = -1;
  std::string output;
};

class StartupEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "skorpad-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
  }

  void TearDown() override { std::filesystem::remove_all(directory); }

  void WriteFile(const std::string& relativePath, const std::string& bytes) {
    const std::filesystem::path path = directory / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  void WriteConfig(const std::string& dropFileType) {
    WriteFile("SKORPAD.CFG", dropFileType + "\r\nC:\\BBS\r\nThe Sysop\r\nThe BBS\r\n");
  }

  // Runs the program in the temporary directory, drive C: being that
  // directory, with the given arguments, environment settings and input.
  RunResult Run(const std::string& arguments, const std::string& input = "", const std::string& environment = "") {
    WriteFile("stdin.txt", input);
    const std::string command = "cd '" + directory.string() + "' && env DOOR_DRIVE_C='" + directory.string() + "' " +
                                environment + " timeout 20 '" SKORPAD_BINARY "' " + arguments +
                                " <stdin.txt >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    RunResult result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ifstream out(directory / "stdout.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << out.rdbuf();
    result.output = bytes.str();
    return result;
  }

  std::string ReadLog() const {
    std::ifstream in(directory / "SKORPAD.LOG");
    std::ostringstream log;
    log << in.rdbuf();
    return log.str();
  }

  std::filesystem::path directory;
};

TEST_F(StartupEndToEndTest, MissingConfigurationFile) {
  for (const std::string arguments : {"", "/?"}) {
    SCOPED_TRACE(arguments);
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "unable to find SKORPAD.CFG!\n");
  }
}

TEST_F(StartupEndToEndTest, ConfigurationErrors) {
  WriteFile("SKORPAD.CFG", "3\r\nC:\\BBS\r\nThe Sysop\r\n");
  RunResult run = Run("");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "not enough lines in .cfg file!  read the docs!\n");

  WriteConfig("7");
  run = Run("");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "invalid drop file type on line 1 of config file!\n");
}

TEST_F(StartupEndToEndTest, HelpScreen) {
  WriteConfig("3");
  const RunResult run = Run("-N2 /?");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            "\n[command line help]\n\n usage: DOOR.EXE [{-/}][command][paramaters]\n\n"
            " note: both \"/\" and \"-\" will work as the command line prefix\n\n Paramaters:\n\n"
            "   /L               : local mode (no modem i/o)\n"
            "   /N<node #>       : load node <node #>\n"
            "   /P<path>         : specify drop file path\n"
            "   /?               : this help screen\n\n");
}

TEST_F(StartupEndToEndTest, MissingDropFile) {
  WriteConfig("2");
  const RunResult run = Run("/n3 '/pc:\\bbs\\node3'");
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.output, "unable to find C:\\BBS\\NODE3\\DORINFO3.DEF\n");
}

// A tcp: line to a port nobody listens on is refused; the log says so.
// A Linux drop path is reported as it was looked for: its own case, "/".
TEST_F(StartupEndToEndTest, MissingLinuxDropPathIsReportedAsGiven) {
  WriteConfig("3");
  const RunResult run = Run("'/P" + (directory / "Node9").string() + "'");
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.output, "unable to find " + (directory / "Node9" / "DOOR.SYS").string() + "\n");
}

TEST_F(StartupEndToEndTest, LineThatCannotBeOpened) {
  WriteConfig("3");
  WriteFile("bbs/door.sys", "COM1:\n38400\n8\n1\n38400\n");
  for (const std::string& setting : {(directory / "no-such-tty").string(), std::string("tcp:127.0.0.1:1")}) {
    SCOPED_TRACE(setting);
    const RunResult run = Run("", "", "DOOR_COM1=" + setting);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.output, "error initializing fossil driver!\n");
  }
  const std::string log = ReadLog();
  EXPECT_NE(log.find("line tcp:127.0.0.1:1: Connection refused"), std::string::npos) << log;
  EXPECT_NE(log.find("end: line could not be opened: COM1 (tcp:127.0.0.1:1), exit code 5"), std::string::npos) << log;
}

TEST_F(StartupEndToEndTest, LocalLoginReadsTheNameFromStandardInput) {
  WriteConfig("3");  // four lines: the editor stops for its missing fifth line
  const RunResult run = Run("/L", "Jane Caller\n");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("\n  local login\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\nenter your name (or <enter> for The Sysop\n:\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\xe2\x94\x80\xe2\x94\x80"), std::string::npos) << "the frame in UTF-8";
  EXPECT_NE(run.output.find("Error - Zandrell DATA path not found in SKORPAD.CFG"), std::string::npos) << run.output;
  const std::string log = ReadLog();
  EXPECT_NE(log.find("start: Jane Caller, local, 999 minutes left"), std::string::npos) << log;
  // The login's screen is shown, not logged: the one report is the stop's.
  EXPECT_EQ(log.find("report: "), log.find("report: Error - Zandrell DATA path not found")) << log;
  EXPECT_NE(log.find("end: no Zandrell data path (line 5) in SKORPAD.CFG, exit code 2"), std::string::npos) << log;
}

// The last report's line ends in plain text, though it has no line end on
// the PC screen, so the BBS's log or the shell starts on a line of its own.
TEST_F(StartupEndToEndTest, TheLastReportEndsItsLine) {
  WriteConfig("3");
  RunResult run = Run("/L", "\n");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.output.ends_with("\nex: C:\\ZANDRELL\\DATA\n")) << run.output;

  WriteFile("SKORPAD.CFG", "3\r\nC:\\BBS\r\nThe Sysop\r\nThe BBS\r\nC:\\DATA\r\n");
  WriteFile("data/stakka.dat", std::string(50, 'x'));
  run = Run("/L", "\n");
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_TRUE(run.output.ends_with(":\nRuntime error 100 at ReadRecord.\n")) << run.output;
}

}  // namespace
