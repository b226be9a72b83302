// The text-line reader with the readers behind it. The reader is checked
// line by line against a model of DOS text, on the input alone or placed so
// that it straddles the end of the reader's first buffer; then the input is written
// as SKORPAD.CFG, as each drop file and as the score file in a directory of
// its own, and read as the door and the editor read them at start-up. A
// reader may end the program only with one of its own exit codes, each for
// its own fault.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "door/door_config.h"
#include "door/drop_file.h"
#include "editor/editor_config.h"
#include "editor/score_file.h"
#include "fuzz_check.h"
#include "host/os/clock.h"
#include "host/os/exit.h"
#include "host/os/text_file.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/ansi.h"
#include "util/text.h"

namespace {

using fuzz::Require;

// Time stands still and delays (the alarm tune, the retries) and timed
// waits pass at once.
class StillClock : public host::os::Clock {
 public:
  host::os::TimeOfDay Now() override { return {12, 0, 0, 0}; }
  void Delay(unsigned) override {}
  std::int64_t MonotonicMs() override { return 0; }
  int PollFor(pollfd* fds, std::size_t count, int) override { return poll(fds, count, 0); }
};

StillClock stillClock;

constexpr const char* kLinesFile = "LINES.TXT";
constexpr const char* kInputFiles[] = {"SKORPAD.CFG", "ZELTA1.SYS", "DORINFO1.DEF",
                                       "DOOR.SYS",    "DOOR32.SYS", "DATA/STAKKA.DAT"};
std::string workDir;

void RemoveWorkDir() {
  unlink((workDir + "/" + kLinesFile).c_str());
  for (const char* name : kInputFiles) unlink((workDir + "/" + name).c_str());
  rmdir((workDir + "/DATA").c_str());
  rmdir(workDir.c_str());
}

void WriteFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Require(fd >= 0, "the input file can be written");
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    Require(n > 0, "the input file can be written");
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// DOS text as the reader must see it: a line ends at CR (with an LF right
// after it), at a lone LF or before a Ctrl-Z, which ends the text; a line
// keeps its first capacity characters.
struct TextModel {
  std::string_view text;
  std::size_t next = 0;

  bool AtEnd() const { return next == text.size() || text[next] == 0x1A; }
  std::string ReadLine(std::size_t capacity) {
    const std::size_t stop = std::min(text.find_first_of(std::string_view("\r\n\x1a", 3), next), text.size());
    std::string line(text.substr(next, std::min(stop - next, capacity)));
    next = stop;
    if (next == text.size() || text[next] == 0x1A) return line;
    if (text[next++] == '\r' && next < text.size() && text[next] == '\n') ++next;
    return line;
  }
};

// With bit 7 of the first byte set, a long line goes ahead of the input so
// that the rest of it lands within 128 bytes of the end of the first 64 KiB
// the reader takes in one go; the first byte itself is never part of the text.
std::string TextOfInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kReaderBuffer = 64 * 1024;
  std::string text;
  if ((data[0] & 0x80) != 0) {
    text.assign(kReaderBuffer - (data[0] & 0x7F) - 2, 'x');
    text += "\r\n";
  }
  return text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
}

// Reads the input file line by line, capacities taken from the input bytes,
// and once more past its end.
void CheckLineReader(const std::uint8_t* data, std::size_t size) {
  const std::string content = TextOfInput(data, size);
  WriteFile(kLinesFile, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  host::os::TextFile file;
  host::os::AssignTextFile(file, kLinesFile);
  Require(host::os::TryOpenTextFile(file), "the text file opens");
  TextModel model{content};
  for (std::size_t i = 0;; ++i) {
    const bool atEnd = model.AtEnd();
    Require(host::os::TextAtEnd(file) == atEnd, "TextAtEnd tells the end of the text");
    const std::size_t capacity = data[i % size];
    Require(host::os::ReadTextLine(file, capacity) == model.ReadLine(capacity), "a line reads as DOS text");
    if (atEnd) break;
  }
  host::os::CloseTextFile(file);
}

// Runs a reader; returns the exit code it ended the program with, or -1.
template <typename F>
int ExitCodeOf(F&& reader) {
  try {
    reader();
  } catch (const host::os::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

void StartFresh() {
  pc::ResetScreen();
  screen::AnsiInit();
  kit::ResetDoorRecords();
  kit::DoorSettings.configFileName = "SKORPAD.CFG";
  kit::CallerInfo.nodeNumber = 1;
  editor::Editor = editor::ScoreEditorState{};
  host::os::ResetExitHookForTests();
}

// Exit 2 for a short file or a bad type; otherwise the lines hold a valid
// type and a directory with its closing backslash or, a Linux one, slash (a
// DOS directory of the full 60 characters, or a Linux one of 255, has no
// room for one).
void ReadConfig() {
  door::DoorConfigLines lines;
  const int code = ExitCodeOf([&] { door::ReadDoorConfig(lines); });
  Require(code == -1 || code == 2, "the configuration reader ends only with code 2");
  if (code != -1) return;
  const std::int32_t type = util::StrToNum(lines.dropFileTypeText);
  Require(type >= 1 && type <= 4, "an accepted configuration has a drop file type of 1 to 4");
  const std::string& path = lines.dropPath.str();
  const bool linuxPath = path.starts_with('/');
  const bool closed = !path.empty() && (path.back() == '\\' || (linuxPath && path.back() == '/'));
  constexpr std::size_t kConfigLineLength = 60;
  const std::size_t full = linuxPath ? lines.dropPath.capacity : kConfigLineLength;
  Require(closed || path.size() == full, "the drop path ends with a backslash (a Linux one may end with a slash)");
}

// Every drop file exists, so no reader may end the program, but for the
// line that DOOR32.SYS names and the door cannot drive (exit 5).
void ReadDropFiles() {
  for (int type : {1, 2, 3, 4}) {
    kit::CallerInfo.nodeNumber = 1;
    const door::DoorConfigLines lines;
    const int code = ExitCodeOf([&] { door::ReadDropFile(type, lines); });
    Require(code == -1 || (type == 4 && code == 5), "a drop file that exists is read; DOOR32.SYS ends only with 5");
  }
}

// Whether the text has a fifth line: the data path.
bool HasFifthLine(std::string_view text) {
  TextModel model{text};
  for (int line = 0; line < 4; ++line) model.ReadLine(text.size());
  return !model.AtEnd();
}

// Exit 2 exactly when the fifth line is missing, 3 when the score file it
// names is not found; the one it can find is the input, which counts as
// records when its size is a multiple of a record's, and otherwise ends in
// a partial record (100).
void LoadEditor(std::string_view input) {
  constexpr std::size_t kRecordSize = 44;
  const int code = ExitCodeOf([] { editor::LoadEditorConfig(); });
  Require((code == 2) == !HasFifthLine(input), "the editor configuration ends with 2 exactly without a fifth line");
  Require(code == -1 || code == 2 || code == 3 || code == 100, "the editor configuration ends only with 2, 3 or 100");
  if (code == -1 || code == 100)
    Require((code == 100) == (input.size() % kRecordSize != 0), "a partial record ends the load with 100");
  if (code == -1)
    Require(static_cast<std::size_t>(editor::Editor.recordCount) == input.size() / kRecordSize,
            "the score file counts as its records");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/skorpad-fuzz-XXXXXX";
  Require(mkdtemp(pattern.data()) != nullptr, "a working directory");
  workDir = pattern;
  Require(chdir(workDir.c_str()) == 0 && mkdir("DATA", 0755) == 0, "a working directory");
  std::atexit(RemoveWorkDir);
  setenv("DOOR_DRIVE_C", workDir.c_str(), 1);
  const int null = open("/dev/null", O_WRONLY);
  Require(null >= 0 && dup2(null, STDOUT_FILENO) >= 0, "standard output on /dev/null");
  close(null);
  host::os::SetClock(&stillClock);
  host::os::SetExitThrowsForTests(true);
  host::os::RegisterExitHook(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  CheckLineReader(data, size);
  for (const char* name : kInputFiles) WriteFile(name, data, size);
  StartFresh();
  ReadConfig();
  StartFresh();
  ReadDropFiles();
  StartFresh();
  LoadEditor({reinterpret_cast<const char*>(data), size});
  return 0;
}
