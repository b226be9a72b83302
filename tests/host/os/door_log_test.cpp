// The door log: dated lines appended to the named file, as plain UTF-8 text.
#include "host/os/door_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "support/file_fixture.h"
#include "support/log_lines.h"

namespace {

class DoorLogTest : public testing_support::FileTest {};

TEST_F(DoorLogTest, ControlBytesOfANameShowAsQuestionMarksAndCodePage437AsUtf8) {
  const std::string log = PathOf("door.log");
  setenv("DOOR_LOG", log.c_str(), 1);
  host::os::DoorLog("name: \"\x1b]52;c;ZXZpbA==\a\x82t\xe9\r\nforged\x7f\"");
  unsetenv("DOOR_LOG");
  const std::string written = ReadFile("door.log");
  const std::string tail = "name: \"?]52;c;ZXZpbA==?\xc3\xa9t\xce\x98??forged?\"\n";
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  EXPECT_EQ(written.find('\x1b'), std::string::npos);
}

// A report quoting text from outside: its control bytes show as '?' as in
// the other lines, and its own line end stays out.
TEST_F(DoorLogTest, AReportLineShowsTheControlBytesItQuotes) {
  const std::string log = PathOf("door.log");
  setenv("DOOR_LOG", log.c_str(), 1);
  for (const char ch : std::string_view("unable to find /x\x1b]2;y\az\r\n")) host::os::LogReportByte(ch);
  unsetenv("DOOR_LOG");
  const std::string written = ReadFile("door.log");
  const std::string tail = "report: unable to find /x?]2;y?z\n";
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
}

// A log that nobody reads (a named pipe whose reader is not running) is
// passed over at once instead of holding the door in the open.
TEST_F(DoorLogTest, ALogPipeWithoutReaderNeverHoldsTheDoor) {
  const std::string pipe = PathOf("door.pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  setenv("DOOR_LOG", pipe.c_str(), 1);
  auto logged = std::async(std::launch::async, [] { host::os::DoorLog("start: nobody reads this"); });
  const bool returned = logged.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  unsetenv("DOOR_LOG");
  if (!returned) {
    // Lets a writer stuck in its open go, so that the test can end.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    logged.wait();
    if (reader >= 0) close(reader);
  }
  EXPECT_TRUE(returned);
}

// A line that the file cannot take whole (a file-size limit, as a full disk
// would) leaves no part of itself: the lines after it, once there is room
// again, each stand whole on their own. So for the normal writer and for the
// end line that a fatal signal's handler writes.
struct CutShortCase {
  const char* name;
  void (*writeLine)(int n);
  bool (*isWholeText)(std::string_view text);  // what a whole line of the writer says after its date and node
};

bool IsChangeText(std::string_view text) {
  constexpr std::string_view kHead = "record ", kTail = R"( name: "Player" -> "Someone else")";
  if (text.size() <= kHead.size() + kTail.size() || !text.starts_with(kHead) || !text.ends_with(kTail)) return false;
  const std::string_view number = text.substr(kHead.size(), text.size() - kHead.size() - kTail.size());
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsSignalSafeEndText(std::string_view text) { return text == "end: fatal signal SIGSEGV, exit code 139"; }

void WriteChangeLine(int n) {
  host::os::DoorLog("record " + std::to_string(n) + " name: \"Player\" -> \"Someone else\"");
}
void WriteSignalSafeEnd(int) { host::os::LogEndSignalSafe("fatal signal SIGSEGV", 139); }

class DoorLogCutShortTest : public DoorLogTest, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(DoorLogCutShortTest, ALineCutShortLeavesNoPartBehind) {
  const std::string log = PathOf("door.log");
  setenv("DOOR_LOG", log.c_str(), 1);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    host::os::SetDoorLogFileName(log);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    for (int n = 0; n < 40; ++n) GetParam().writeLine(n);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  host::os::DoorLog("end: room again, exit code 0");
  unsetenv("DOOR_LOG");
  const std::string written = ReadFile("door.log");
  ASSERT_GT(written.size(), 900u);
  ASSERT_TRUE(written.ends_with("node 1: end: room again, exit code 0\n")) << written;
  std::istringstream lines(written);
  for (std::string line; std::getline(lines, line);) {
    const std::optional<std::string_view> text = testing_support::LogLineText(line);
    EXPECT_TRUE(text && (GetParam().isWholeText(*text) || *text == "end: room again, exit code 0")) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, DoorLogCutShortTest,
                         ::testing::Values(CutShortCase{"Change", WriteChangeLine, IsChangeText},
                                           CutShortCase{"SignalSafeEnd", WriteSignalSafeEnd, IsSignalSafeEndText}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
