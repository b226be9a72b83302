#pragma once
// A BBS laid out in a temporary directory for runs of the built program:
// SKORPAD.CFG, NODE1/DOOR.SYS for a caller on COM1, DATA/STAKKA.DAT with
// numbered records. A run puts the local console on one pseudo-terminal and
// the caller on the master side of another, which the door opens as COM1.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_process.h"
#include "support/vterm_screen.h"

namespace bbs_fixture {

using SteadyClock = std::chrono::steady_clock;

inline constexpr int kRecordSize = 44;

inline const std::string kConfig = "3\r\nNODE1\r\nMarta Kovac\r\nThe Stacked Deck BBS\r\nDATA\r\n";
inline const std::string kRemoteDoorSys =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNight Owl\r\nTulsa, OK\r\n918 555-0142\r\n"
    "918 555-0199\r\nSECRET\r\n100\r\n212\r\n12-20-96\r\n3540\r\n59\r\n";

// Record n (from 1): "Player n", level n, lines 10 n, score 1000 n.
inline std::string ScoreRecordBytes(int n) {
  std::string record(kRecordSize, '\0');
  const std::string name = "Player " + std::to_string(n);
  record[0] = static_cast<char>(name.size());
  record.replace(1, name.size(), name);
  record[37] = static_cast<char>(n & 0xFF);
  const std::uint16_t lines = static_cast<std::uint16_t>(10 * n);
  const std::uint32_t score = static_cast<std::uint32_t>(1000 * n);
  for (int i = 0; i < 2; ++i) record[38 + i] = static_cast<char>((lines >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) record[40 + i] = static_cast<char>((score >> (8 * i)) & 0xFF);
  return record;
}

inline std::string ScoreFileBytes(int records) {
  std::string bytes;
  for (int n = 1; n <= records; ++n) bytes += ScoreRecordBytes(n);
  return bytes;
}

// The little-endian lines field of record n in a score file's bytes.
inline unsigned LinesOfRecord(const std::string& scores, int n) {
  const std::size_t at = static_cast<std::size_t>(kRecordSize * (n - 1) + 38);
  return static_cast<unsigned char>(scores.at(at)) | static_cast<unsigned char>(scores.at(at + 1)) << 8;
}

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

struct TempBbs {
  explicit TempBbs(int records = 28) {
    std::string pattern = (std::filesystem::temp_directory_path() / "skorpad-bbs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root = pattern;
    WriteBytes(root / "SKORPAD.CFG", kConfig);
    WriteBytes(root / "NODE1" / "DOOR.SYS", kRemoteDoorSys);
    WriteBytes(Scores(), ScoreFileBytes(records));
  }
  ~TempBbs() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  TempBbs(const TempBbs&) = delete;
  TempBbs& operator=(const TempBbs&) = delete;

  std::filesystem::path Scores() const { return root / "DATA" / "STAKKA.DAT"; }
  std::string ScoreBytes() const { return ReadBytes(Scores()); }

  std::filesystem::path root;
};

// The caller's end of the line. The program's side is held open until the
// door has opened it too, so that the caller reads the line as closed only
// once the door has closed it.
class CallerLine {
 public:
  CallerLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return;
    slavePath_ = name;
    held_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw until the door sets the line up: nothing typed early is echoed.
    termios modes{};
    if (held_ >= 0 && tcgetattr(held_, &modes) == 0) {
      cfmakeraw(&modes);
      tcsetattr(held_, TCSANOW, &modes);
    }
  }
  ~CallerLine() {
    Release();
    if (master_ >= 0) close(master_);
  }
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  bool Open() const { return held_ >= 0; }
  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }
  const std::string& Received() const { return received_; }
  // The door has closed the line (every holder of its side has).
  bool Closed() const { return closed_; }

  // Types bytes at the caller's keyboard; false when the line takes them no more.
  bool Type(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && master_ >= 0) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        return false;
      }
    }
    return done == bytes.size();
  }

  // Takes whatever the door has sent, waiting at most the given time for the first bytes.
  void Drain(int timeoutMs) {
    if (master_ < 0 || closed_) return;
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0) {
      char buffer[8192];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closed_ = true;  // EIO: the door's side is closed
        return;
      }
      received_.append(buffer, static_cast<std::size_t>(n));
      Release();
      timeoutMs = 0;
    }
  }

  // The caller hangs up: the master side is closed.
  void HangUp() {
    Release();
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  void Release() {
    if (held_ >= 0) close(held_);
    held_ = -1;
  }

  int master_ = -1;
  int held_ = -1;
  bool closed_ = false;
  std::string slavePath_;
  std::string received_;
};

// One run of the program for a caller on COM1, the console on a pseudo-terminal.
class DoorSession {
 public:
  void Start(const TempBbs& bbs, std::vector<std::string> environment = {},
             std::vector<std::string> argv = {SKORPAD_BINARY}) {
    testing_support::PtyOptions options;
    options.argv = std::move(argv);
    options.environment = std::move(environment);
    options.environment.push_back("DOOR_COM1=" + caller.SlavePath());
    options.workingDirectory = bbs.root.string();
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
  std::string LocalText() const {
    const auto screen = LocalScreen();
    std::string text;
    for (int row = 1; row <= screen->Rows(); ++row) text += screen->RowText(row) + "\n";
    return text;
  }

  CallerLine caller;
  std::unique_ptr<testing_support::PtyProcess> console;
};

}  // namespace bbs_fixture
