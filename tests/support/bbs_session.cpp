/*
 * Runs the built door in a scratch BBS directory and plays both the sysop's console and the remote
 * caller. TempBbs supplies the files, CallerLine makes the line and names the door's end of it,
 * and DoorRun passes both to a child process on its own terminal. Pump then alternates reads from
 * the two sides until a condition holds, and the screens are rendered from the bytes gathered so
 * far. The caller line and the BBS directory must outlive the run that uses them.
 */
#include "support/bbs_session.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

// The door's end of a socket pair, as the program sees it.
constexpr int kDoorLineFd = 5;

constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kWill = 251;

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// door started afterwards can read it.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The data in what a telnet line sent: IAC IAC is 255, and every other
// command the door sends (WILL, WONT, DO, DONT with their option) is dropped.
std::string TelnetData(std::string_view bytes) {
  std::string data;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<std::uint8_t>(bytes[i]) != kIac) {
      data.push_back(bytes[i]);
    } else if (i + 1 < bytes.size() && static_cast<std::uint8_t>(bytes[i + 1]) == kIac) {
      data.push_back(bytes[++i]);
    } else {
      // The loop's own increment adds one more step: IAC WILL option skips 2 + 1 = 3 bytes, a
      // two-byte command 1 + 1. A doubled 255 was taken above, so only 251 to 254 count as having
      // an option here. An IAC that ends the buffer is dropped.
      i += i + 1 < bytes.size() && static_cast<std::uint8_t>(bytes[i + 1]) >= kWill ? 2 : 1;
    }
  }
  return data;
}

// A pseudo-terminal's master side; its slave opened raw as the door's end,
// so that nothing typed before the door sets the line up is echoed.
void OpenPseudoTerminal(int& master, int& slave, std::string& slavePath) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  // On failure the slave keeps the value passed in, which is how the caller of this function
  // notices.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) return;
  slavePath = name;
  slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios modes{};
  if (slave >= 0 && tcgetattr(slave, &modes) == 0) {
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
  }
}

}  // namespace

const std::string kCallerDoorSys =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNight Owl\r\nTulsa, OK\r\n918 555-0142\r\n"
    "918 555-0199\r\nSECRET\r\n100\r\n212\r\n12-20-96\r\n3540\r\n59\r\n";

TempBbs::TempBbs() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skorpad-bbs-XXXXXX").string();
  // mkdtemp replaces the X's in place. If it fails, root_ stays empty, so Ready() is false and the
  // destructor removes nothing.
  if (mkdtemp(pattern.data()) == nullptr) return;
  root_ = pattern;
  std::filesystem::copy(SKORPAD_SOURCE_DIR "/examples", root_, std::filesystem::copy_options::recursive);
}

TempBbs::~TempBbs() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string TempBbs::ScoreBytes() const {
  std::ifstream in(root_ / "DATA" / "STAKKA.DAT", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void TempBbs::WriteScores(const std::string& bytes) const { WriteFile(root_ / "DATA" / "STAKKA.DAT", bytes); }
void TempBbs::WriteDoorSys(const std::string& bytes) const { WriteFile(root_ / "NODE1" / "DOOR.SYS", bytes); }

CallerLine::CallerLine(CallerKind kind) : kind_(kind) {
  int pair[2];
  if (kind == CallerKind::pseudoTerminal) {
    OpenPseudoTerminal(end_, held_, slavePath_);
  } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
    end_ = pair[0];
    held_ = pair[1];
  }
  // A line needs both ends. Without the door's end, a master that did open is closed too, so
  // Open() reports false.
  if (held_ < 0) HangUp();
}

CallerLine::~CallerLine() { HangUp(); }

// For telnet this names the descriptor number as the child sees it; InheritedFds pairs that number
// with the real descriptor held here.
std::string CallerLine::DoorSetting() const {
  return kind_ == CallerKind::telnet ? "telnet:" + std::to_string(kDoorLineFd) : slavePath_;
}

std::vector<std::pair<int, int>> CallerLine::InheritedFds() const {
  if (kind_ == CallerKind::telnet) return {{kDoorLineFd, held_}};
  return {};
}

std::string CallerLine::Shown() const { return kind_ == CallerKind::telnet ? TelnetData(received_) : received_; }

// Writes may be partial, so it goes on from done. An interrupted or temporarily full write is
// retried at once; any other error gives up. On a line already hung up, only empty input succeeds.
bool CallerLine::Type(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && end_ >= 0) {
    const ssize_t n = write(end_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return false;
    }
  }
  return done == bytes.size();
}

void CallerLine::Drain(int timeoutMs) {
  if (end_ < 0 || closed_) return;
  pollfd p{end_, POLLIN, 0};
  while (poll(&p, 1, timeoutMs) > 0) {
    char buffer[8192];
    const ssize_t n = read(end_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed_ = true;  // end of file, or EIO: every holder of the door's end has closed it
      return;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
    // Bytes from the door prove that it has its own descriptor open, so the spare copy can go.
    // Kept open, it would hide the end of the line when the door closes.
    Release();
    // Only the first wait may last; after that, just what is already there is taken.
    timeoutMs = 0;
  }
}

// Closed descriptors become -1, so hanging up again, as the destructor does, closes nothing twice.
void CallerLine::HangUp() {
  Release();
  if (end_ >= 0) close(end_);
  end_ = -1;
}

void CallerLine::Release() {
  if (held_ >= 0) close(held_);
  held_ = -1;
}

DoorRun::DoorRun(const TempBbs& bbs, CallerLine* caller, const std::vector<std::string>& environment,
                 const std::string& program)
    : caller_(caller) {
  PtyOptions options;
  options.argv = {program};
  if (caller == nullptr) {
    options.argv.push_back("/L");
  } else {
    options.environment = {"DOOR_COM1=" + caller->DoorSetting()};
    options.inheritedFds = caller->InheritedFds();
  }
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  options.workingDirectory = bbs.Root().string();
  console_ = std::make_unique<PtyProcess>(options);
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0, and one met by the last read is still seen.
bool DoorRun::Pump(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    console_->ReadFor(caller_ == nullptr ? 10 : 5);
    if (caller_ != nullptr) caller_->Drain(5);
  }
  return true;
}

// Each call renders the whole output afresh, so the pointer belongs to the caller of the method
// and does not follow later output.
std::unique_ptr<VtermScreen> DoorRun::LocalScreen() const {
  auto screen = std::make_unique<VtermScreen>();
  screen->Feed(console_->Output());
  return screen;
}

std::unique_ptr<VtermScreen> DoorRun::CallerScreen() const {
  auto screen = std::make_unique<VtermScreen>();
  // Without a caller the screen is returned with nothing fed to it.
  if (caller_ != nullptr) screen->FeedCp437(caller_->Shown());
  return screen;
}

std::string DoorRun::ScreenDifferences() const {
  return DifferencesFromScreen(*CallerScreen(), ScreenOf(*LocalScreen()), 1, pc::kScreenRows - 1);
}

bool DoorRun::BothShow(int row, std::string_view text, int cursorColumn, int cursorRow) const {
  for (const auto& screen : {CallerScreen(), LocalScreen()}) {
    if (screen->RowText(row).find(text) == std::string::npos) return false;
    if (screen->CursorColumn() != cursorColumn || screen->CursorRow() != cursorRow) return false;
  }
  return true;
}

ProcessEnd DoorRun::Wait(int timeoutMs) {
  Pump([&] { return console_->Ended(); }, timeoutMs);
  // Pump stops as soon as the process has ended, which may leave its last bytes on the line; this
  // picks them up without waiting. The result of Pump is not needed, since the console reports the
  // end itself.
  if (caller_ != nullptr) caller_->Drain(0);
  return console_->Wait(0);
}

void RemoteSessionTest::SetUp() {
  ASSERT_TRUE(bbs.Ready());
  // DOOR.SYS has to be in place before the door is started below, so that the run finds this
  // caller's data instead of the sample's.
  bbs.WriteDoorSys(kCallerDoorSys);
  ASSERT_TRUE(caller.Open());
  run = std::make_unique<DoorRun>(bbs, &caller);
  ASSERT_TRUE(run->Started());
  ASSERT_TRUE(run->Pump([&] { return AtCommandPrompt(); })) << "the command prompt on both screens";
}

}  // namespace testing_support
