#pragma once
// The pieces of the console tests: headless doors on nodes of a temporary
// BBS, the caller on the door's pseudo-terminal, and the watch client's
// commands on terminals of their own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/os/unique_fd.h"
#include "support/door_session.h"
#include "support/file_bytes.h"
#include "support/plain_text.h"
#include "support/process_probe.h"
#include "support/pty_process.h"
#include "support/score_records.h"
#include "support/small_tmpfs.h"
#include "support/vterm_screen.h"

namespace watch_fixture {

using namespace testing_support;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

using testing_support::kTimeoutMs;
inline const std::string kCtrlBracket = "\x1d";
inline const std::string kChatOpened = "[chat mode initiated]";
inline const std::string kChatClosed = "[chat mode terminated]";

inline std::filesystem::path SocketPath(const TempBbs& bbs, int node) {
  return bbs.Root() / ("skorpad-node" + std::to_string(node) + ".sock");
}

inline sockaddr_un AddressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  EXPECT_LT(text.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, text.c_str(), std::min(text.size() + 1, sizeof address.sun_path));
  return address;
}

// A socket nobody listens on, as a door killed with SIGKILL leaves it.
inline void StaleSocket(const TempBbs& bbs, int node) {
  const host::os::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM, 0));
  const sockaddr_un address = AddressOf(SocketPath(bbs, node));
  ASSERT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

inline bool IsSocket(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The caller's drop file for a node, in NODE<n>.
inline void WriteNodeDoorSys(const TempBbs& bbs, int node) {
  std::string doorSys = testing_support::kCallerDoorSys;
  doorSys.replace(doorSys.find("8\r\n1\r\n"), 6, "8\r\n" + std::to_string(node) + "\r\n");
  WriteBytes(bbs.Root() / ("NODE" + std::to_string(node)) / "DOOR.SYS", doorSys);
}

// A stdio door run headless on a pseudo-terminal, which is the caller's.
class HeadlessDoor {
 public:
  explicit HeadlessDoor(const TempBbs& bbs, int node = 1, std::vector<std::string> environment = {}) {
    PtyOptions options;
    options.argv = {SKORPAD_BINARY, "/PNODE" + std::to_string(node)};
    options.workingDirectory = bbs.Root().string();
    // The caller on the door's standard streams unless the environment
    // given names another line.
    options.environment = {"DOOR_COM1=stdio", "DOOR_LOG=" + (bbs.Root() / "door.log").string()};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    process = std::make_unique<PtyProcess>(options);
  }

  std::unique_ptr<VtermScreen> CallerScreen() const {
    auto screen = std::make_unique<VtermScreen>();
    screen->FeedCp437(process->Output());
    return screen;
  }
  bool AtCommandPrompt() const {
    return process->Output().ends_with("\x1b[2;22H") && process->Output().find(" of ") != std::string::npos;
  }

  std::unique_ptr<PtyProcess> process;
};

// `skorpad --watch` on a terminal of its own.
class Watcher {
 public:
  Watcher(const TempBbs& bbs, std::vector<std::string> argv = {SKORPAD_BINARY, "--watch", "1"}) {
    PtyOptions options;
    options.argv = std::move(argv);
    options.workingDirectory = bbs.Root().string();
    process = std::make_unique<PtyProcess>(options);
  }
  std::unique_ptr<VtermScreen> Screen() const {
    auto screen = std::make_unique<VtermScreen>();
    screen->Feed(process->Output());
    return screen;
  }
  std::string Row(int row) const { return Screen()->RowText(row); }
  std::unique_ptr<PtyProcess> process;
};

// Reads every program until the condition holds or the time is up.
inline bool PumpAll(const std::vector<PtyProcess*>& programs, const std::function<bool()>& done,
                    int timeoutMs = kTimeoutMs) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (SteadyClock::now() > deadline) return false;
    for (PtyProcess* p : programs) p->ReadFor(2);
  }
  return true;
}

inline std::string LogText(const TempBbs& bbs) { return ReadBytes(bbs.Root() / "door.log"); }

}  // namespace watch_fixture
