#pragma once
// Runs of the built program for the fault and bad-input tests, on the shared
// temporary BBS and caller line (score files of numbered records from the
// common home of score records): a run whose command line and environment
// the test chooses (a program that drops privileges or limits the file size
// before it starts the door), and the final screen the program leaves on the
// sysop's terminal.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_session.h"
#include "support/pty_process.h"
#include "support/score_records.h"
#include "support/vterm_screen.h"

namespace bbs_fixture {

using SteadyClock = std::chrono::steady_clock;
using testing_support::CallerLine;
using testing_support::FieldsOf;
using testing_support::kBlankFields;
using testing_support::kScoreRecordSize;
using testing_support::NumberedFields;
using testing_support::NumberedScoreFile;
using testing_support::RecordBytes;
using testing_support::RecordOf;
using testing_support::RecordStart;
using testing_support::ScoreFields;
using testing_support::ScoreFileSize;
using testing_support::TempBbs;
using testing_support::WithRecordEdited;

inline std::filesystem::path ScoresPath(const TempBbs& bbs) { return bbs.Root() / "DATA" / "STAKKA.DAT"; }

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Terminal output as plain text: escape sequences and carriage returns removed.
inline std::string PlainText(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') continue;
    if (bytes[i] != '\x1b') {
      text.push_back(bytes[i]);
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      for (i += 2; i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~');) ++i;
    } else if (i + 1 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
      i += 2;  // a character set choice
    } else {
      ++i;
    }
  }
  return text;
}

inline long MillisecondsSince(SteadyClock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

// A field of /proc/<pid>/status in kB (VmRSS, VmHWM), -1 when not there.
inline long StatusKilobytes(pid_t pid, const std::string& field) {
  const std::string status = ReadBytes("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find(field + ":");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + field.size() + 1, nullptr, 10);
}

// A small tmpfs over a directory (64 KiB unless told), unmounted when done.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::filesystem::path& at, std::string size = "64k")
      : at_(at), options_("size=" + std::move(size)) {
    mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, options_.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  // From now on nothing can be written to it.
  bool MakeReadOnly() const {
    return mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) == 0;
  }
  const std::string& Error() const { return error_; }

  // Writes a filler file until the file system is full.
  void Fill() const {
    const int fd = open((at_ / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'F');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {}
    if (fd >= 0) close(fd);
  }

 private:
  std::filesystem::path at_;
  std::string options_;
  bool mounted_ = false;
  std::string error_;
};

// One run of the program for a caller on COM1, the console on a pseudo-terminal.
class DoorSession {
 public:
  explicit DoorSession(testing_support::CallerKind kind = testing_support::CallerKind::pseudoTerminal) : caller(kind) {}

  // argv[0] is the program started: the door itself or a program that
  // starts it with the rest of argv.
  void Start(const TempBbs& bbs, std::vector<std::string> environment = {},
             std::vector<std::string> argv = {SKORPAD_BINARY}) {
    testing_support::PtyOptions options;
    options.argv = std::move(argv);
    options.environment = std::move(environment);
    options.environment.push_back("DOOR_COM1=" + caller.DoorSetting());
    options.inheritedFds = caller.InheritedFds();
    options.workingDirectory = bbs.Root().string();
    console = std::make_unique<testing_support::PtyProcess>(options);
  }

  // Reads both sides (so neither blocks on a full terminal) until the
  // condition holds or the time is up; whether it holds.
  bool Pump(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (SteadyClock::now() > deadline) return false;
      caller.Drain(5);
      console->ReadFor(5);
    }
    return true;
  }

  // The caller's screen ends at the command position after a record panel.
  bool AtCommandPrompt() const {
    const std::string& bytes = caller.Received();
    return bytes.ends_with("\x1b[2;22H") && bytes.find(" of ") != std::string::npos;
  }
  bool PumpToPrompt(int timeoutMs) {
    return Pump([&] { return AtCommandPrompt(); }, timeoutMs);
  }

  // The caller types a command and the door answers with the panel redrawn,
  // the expected text in what it sent since.
  bool CallerCommand(const std::string& keys, const std::string& expected, int timeoutMs) {
    const std::size_t before = caller.Received().size();
    caller.Type(keys);
    return Pump(
        [&] {
          const std::string fresh = caller.Received().substr(before);
          return AtCommandPrompt() && fresh.find(expected) != std::string::npos;
        },
        timeoutMs);
  }

  // Whether the program has ended (it is not reaped here).
  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(console->Pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
  }

  // Waits for the end, both sides read meanwhile, and takes the caller's
  // last bytes.
  testing_support::ProcessEnd Finish(int timeoutMs) {
    Pump([&] { return caller.Closed() || Ended(); }, timeoutMs);
    const testing_support::ProcessEnd end = console->Wait(timeoutMs);
    caller.Drain(0);
    return end;
  }

  // The final screen that the program printed to the normal terminal at its
  // end, as plain text.
  std::string FinalScreenText() const {
    const std::string& output = console->Output();
    const std::size_t left = output.rfind("\x1b[?1049l");
    return PlainText(left == std::string::npos ? output : output.substr(left));
  }

  // The local console as libvterm renders everything the program drew.
  std::unique_ptr<testing_support::VtermScreen> LocalScreen() const {
    auto screen = std::make_unique<testing_support::VtermScreen>();
    screen->Feed(console->Output());
    return screen;
  }

  CallerLine caller;
  std::unique_ptr<testing_support::PtyProcess> console;
};

}  // namespace bbs_fixture
