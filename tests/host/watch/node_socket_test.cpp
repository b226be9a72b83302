// The node's console socket is one door's claim: doors started together on
// a node with a socket left behind get it exactly once, and every other
// one logs that it has none.
#include "host/watch/node_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/os/unique_fd.h"
#include "host/sysop/sysop_state.h"

namespace {

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A socket nobody listens on, as a door killed outright leaves it.
void LeaveStaleSocket(const std::string& path) {
  const host::os::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM, 0));
  const sockaddr_un address = AddressOf(path);
  ASSERT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct ClaimReport {
  bool held = false;
  ino_t inode = 0;
};

class NodeSocketClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/console_claim_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory = name;
    setenv("DOOR_CONSOLE", directory.c_str(), 1);
    setenv("DOOR_LOG", (directory + "/door.log").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DOOR_CONSOLE");
    unsetenv("DOOR_LOG");
    std::filesystem::remove_all(directory);
  }

  // A door's claim in a child: it starts when the parent says so, reports,
  // and keeps what it holds until the parent lets it go.
  static pid_t StartClaimer(int start, int report, int release) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    char go = 0;
    if (read(start, &go, 1) != 1) _exit(2);
    host::watch::OpenNodeSocket(1);
    const ClaimReport mine{host::watch::NodeSocketOpen(), host::watch::NodeSocket().inode};
    if (write(report, &mine, sizeof mine) != sizeof mine) _exit(3);
    if (read(release, &go, 1) != 1) _exit(4);
    host::watch::CloseNodeSocket();
    _exit(0);
  }

  std::string directory;
};

// Two doors at once on a node whose socket a killed door left, again and
// again: exactly one holds the path each time, with its own socket there,
// and the other has logged why it has none.
TEST_F(NodeSocketClaimTest, OfTwoDoorsStartedTogetherExactlyOneHoldsTheSocket) {
  constexpr int kPairs = 200;
  const std::string path = directory + "/" + host::watch::NodeSocketName(1);
  for (int pair = 0; pair < kPairs; ++pair) {
    LeaveStaleSocket(path);
    int start[2], report[2], release[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t a = StartClaimer(start[0], report[1], release[0]);
    const pid_t b = StartClaimer(start[0], report[1], release[0]);
    ASSERT_EQ(write(start[1], "gg", 2), 2);
    ClaimReport first, second;
    ASSERT_EQ(read(report[0], &first, sizeof first), static_cast<ssize_t>(sizeof first));
    ASSERT_EQ(read(report[0], &second, sizeof second), static_cast<ssize_t>(sizeof second));
    EXPECT_EQ(first.held + second.held, 1) << "pair " << pair;
    const ino_t holder = first.held ? first.inode : second.inode;
    EXPECT_EQ(InodeOf(path), holder) << "the holder's own socket is at the path, pair " << pair;
    ASSERT_EQ(write(release[1], "gg", 2), 2);
    for (const pid_t child : {a, b}) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int fd : {start[0], start[1], report[0], report[1], release[0], release[1]}) close(fd);
    ASSERT_FALSE(std::filesystem::exists(path)) << "the holder removed its socket, pair " << pair;
    if (HasFailure()) break;
  }
  std::ifstream log(directory + "/door.log");
  std::stringstream text;
  text << log.rdbuf();
  int none = 0;
  for (std::size_t at = 0; (at = text.str().find("console: no socket", at)) != std::string::npos; ++at) ++none;
  EXPECT_EQ(none, kPairs) << text.str();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()), 1)
      << "nothing but the log is left";
}

// Twenty doors at once with DOOR_NODE=auto, node 3's socket left by a door
// that was killed and node 5's path a file that is no socket: every door
// holds a node of its own, node 3 taken again and node 5 passed over.
TEST_F(NodeSocketClaimTest, DoorsStartedTogetherTakeTheLowestFreeNodesEachItsOwn) {
  constexpr int kDoors = 20;
  LeaveStaleSocket(directory + "/" + host::watch::NodeSocketName(3));
  std::ofstream(directory + "/" + host::watch::NodeSocketName(5)) << "not a socket";
  int start[2], report[2], release[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(release), 0);
  std::vector<pid_t> doors;
  for (int i = 0; i < kDoors; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      char go = 0;
      if (read(start[0], &go, 1) != 1) _exit(2);
      host::watch::NoNodeReason why;
      const unsigned node = host::watch::OpenFreeNodeSocket(1, why).value_or(0);
      if (write(report[1], &node, sizeof node) != sizeof node) _exit(3);
      if (read(release[0], &go, 1) != 1) _exit(4);
      host::watch::CloseNodeSocket();
      _exit(0);
    }
    doors.push_back(pid);
  }
  ASSERT_EQ(write(start[1], std::string(kDoors, 'g').data(), kDoors), kDoors);
  std::set<unsigned> held;
  for (int i = 0; i < kDoors; ++i) {
    unsigned node = 0;
    ASSERT_EQ(read(report[0], &node, sizeof node), static_cast<ssize_t>(sizeof node));
    held.insert(node);
  }
  std::set<unsigned> expected;
  for (unsigned node = 1; expected.size() < kDoors; ++node)
    if (node != 5) expected.insert(node);
  EXPECT_EQ(held, expected);
  ASSERT_EQ(write(release[1], std::string(kDoors, 'g').data(), kDoors), kDoors);
  for (const pid_t door : doors) {
    int status = 0;
    ASSERT_EQ(waitpid(door, &status, 0), door);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int fd : {start[0], start[1], report[0], report[1], release[0], release[1]}) close(fd);
}

// With DOOR_CONSOLE unset the sockets live in the run directory when it is
// one, else in the current directory; empty, nowhere.
TEST(NodeSocketDirectoryTest, TheRunDirectoryWhenItExists) {
  char name[] = "/tmp/console_run_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  unsetenv("DOOR_CONSOLE");
  EXPECT_EQ(host::watch::NodeSocketDirectory(name), std::string(name));
  EXPECT_EQ(host::watch::NodeSocketDirectory(std::string(name) + "/none"), ".");
  setenv("DOOR_CONSOLE", "/srv/bbs/console", 1);
  EXPECT_EQ(host::watch::NodeSocketDirectory(name), "/srv/bbs/console");
  setenv("DOOR_CONSOLE", "", 1);
  EXPECT_EQ(host::watch::NodeSocketDirectory(name), std::nullopt);
  unsetenv("DOOR_CONSOLE");
  rmdir(name);
}

}  // namespace
