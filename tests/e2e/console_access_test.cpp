// Who may watch a node, with numeric users and groups (setpriv, no user in
// the system needed): a door of one user, in a console directory of its
// sysop group; root and a member of the group watch it, anyone else is
// refused by the socket's mode and by the door itself; and root trusts no
// socket that a stranger could have put in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/plain_text.h"
#include "support/timeouts.h"

namespace {

using namespace testing_support;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

using testing_support::kTimeoutMs;
constexpr uid_t kDoorUid = 4101;   // the BBS user the door runs as
constexpr uid_t kSysopUid = 4102;  // a sysop in the console group
constexpr uid_t kOtherUid = 4103;  // neither
constexpr gid_t kConsoleGid = 4100;
const std::string kCtrlBracket = "\x1d";
const std::string kSetpriv = "/usr/bin/setpriv";

// A program run as the user, with only the groups given (none: cleared).
std::vector<std::string> As(uid_t uid, const std::vector<gid_t>& groups, std::vector<std::string> argv) {
  std::vector<std::string> run{kSetpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid)};
  if (groups.empty()) {
    run.push_back("--clear-groups");
  } else {
    std::string list;
    for (gid_t g : groups) list += (list.empty() ? "" : ",") + std::to_string(g);
    run.push_back("--groups=" + list);
  }
  run.push_back("--");
  run.insert(run.end(), argv.begin(), argv.end());
  return run;
}

std::unique_ptr<PtyProcess> Start(std::vector<std::string> argv, std::vector<std::string> environment,
                                  const std::filesystem::path& directory) {
  PtyOptions options;
  options.argv = std::move(argv);
  options.environment = std::move(environment);
  options.workingDirectory = directory.string();
  return std::make_unique<PtyProcess>(options);
}

std::string ShownText(const PtyProcess& program) {
  VtermScreen screen;
  screen.Feed(program.Output());
  std::string text;
  for (int row = 1; row <= 25; ++row) text += screen.RowText(row) + "\n";
  return text;
}

// A door of kDoorUid (in the console group) on node 1, its socket in a
// console directory of root's with the group; the BBS is the door user's.
class ConsoleAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the tests of other users run as root";
    if (access(kSetpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed";
    ASSERT_TRUE(bbs.Ready());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(bbs.Root()))
      ASSERT_EQ(lchown(entry.path().c_str(), kDoorUid, kDoorUid), 0);
    ASSERT_EQ(chown(bbs.Root().c_str(), kDoorUid, kDoorUid), 0);
    console = bbs.Root().parent_path() / ("console-" + bbs.Root().filename().string());
    std::filesystem::create_directory(console);
  }
  void TearDown() override {
    if (!console.empty()) std::filesystem::remove_all(console);
  }

  // The console directory, owned by owner, with the mode and group.
  void MakeConsole(mode_t mode, uid_t owner = 0, gid_t group = kConsoleGid) {
    ASSERT_EQ(chown(console.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(console.c_str(), mode), 0);
  }

  void StartDoor(std::vector<std::string> environment = {}) {
    environment.push_back("DOOR_COM1=stdio");
    environment.push_back("DOOR_CONSOLE=" + console.string());
    door = Start(As(kDoorUid, {kConsoleGid}, {SKORPAD_BINARY, "/PNODE1"}), environment, bbs.Root());
    ASSERT_TRUE(door->ReadUntil(
        [&](const std::string& out) { return out.ends_with("\x1b[2;22H") && std::filesystem::is_socket(SocketPath()); },
        kTimeoutMs))
        << PlainText(door->Output());
  }

  std::filesystem::path SocketPath() const { return console / "skorpad-node1.sock"; }
  std::string LogText() const { return ReadBytes(bbs.Root() / "SKORPAD.LOG"); }

  // A watch of node 1 that shows the editor, then leaves with Ctrl-].
  void ExpectWatches(std::vector<std::string> argv, const std::vector<std::string>& environment) {
    auto watcher = Start(std::move(argv), environment, bbs.Root());
    ASSERT_TRUE(watcher->ReadUntil(
        [&](const std::string&) { return ShownText(*watcher).find("1 of 28") != std::string::npos; }, kTimeoutMs))
        << PlainText(watcher->Output());
    watcher->Write(kCtrlBracket);
    const auto end = watcher->Wait(kTimeoutMs);
    EXPECT_TRUE(end.ended && end.exitCode == 0) << PlainText(watcher->Output());
  }

  // A watch or listing that ends at once with the code and the text.
  void ExpectRefused(std::vector<std::string> argv, const std::vector<std::string>& environment, int code,
                     const std::string& text) {
    auto watcher = Start(std::move(argv), environment, bbs.Root());
    const auto end = watcher->Wait(kTimeoutMs);
    EXPECT_TRUE(end.ended && end.exitCode == code) << end.exitCode << ": " << PlainText(watcher->Output());
    EXPECT_NE(PlainText(watcher->Output()).find(text), std::string::npos) << PlainText(watcher->Output());
  }

  TempBbs bbs;
  std::filesystem::path console;
  std::unique_ptr<PtyProcess> door;
};

struct GroupCase {
  const char* name;
  mode_t mode;                           // of the console directory
  std::vector<std::string> environment;  // of door and watchers
};

class ConsoleGroupTest : public ConsoleAccessTest, public ::testing::WithParamInterface<GroupCase> {};

// The socket is the group's (0660); root lists and watches, the sysop in
// the group watches, another user can neither reach the socket nor, once
// it is opened wide, get past the door, which logs the refusal.
TEST_P(ConsoleGroupTest, RootAndTheGroupWatchAndOthersAreRefused) {
  MakeConsole(GetParam().mode);
  std::vector<std::string> environment = GetParam().environment;
  environment.push_back("DOOR_CONSOLE=" + console.string());
  StartDoor(GetParam().environment);
  struct stat st {};
  ASSERT_EQ(lstat(SocketPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, kConsoleGid);
  EXPECT_EQ(st.st_uid, kDoorUid);

  auto nodes = Start({SKORPAD_BINARY, "--nodes"}, environment, bbs.Root());
  EXPECT_EQ(nodes->Wait(kTimeoutMs).exitCode, 0);
  EXPECT_NE(PlainText(nodes->Output()).find(" " + std::to_string(door->Pid()) + " "), std::string::npos)
      << PlainText(nodes->Output());
  ExpectWatches({SKORPAD_BINARY, "--watch", "1"}, environment);
  ExpectWatches(As(kSysopUid, {kConsoleGid}, {SKORPAD_BINARY, "--watch", "1"}), environment);

  ExpectRefused(As(kOtherUid, {}, {SKORPAD_BINARY, "--watch", "1"}), environment, 2,
                "the console directory " + console.string() + " cannot be read: Permission denied");
  ASSERT_EQ(chmod(console.c_str(), GetParam().mode | S_IROTH | S_IXOTH), 0);
  ASSERT_EQ(chmod(SocketPath().c_str(), 0666), 0);
  ExpectRefused(As(kOtherUid, {}, {SKORPAD_BINARY, "--watch", "1"}), environment, 1,
                "only for its own user, root and its console group");
  EXPECT_TRUE(door->ReadUntil(
      [&](const std::string&) {
        return LogText().find("console: refused a watcher of uid " + std::to_string(kOtherUid)) != std::string::npos;
      },
      kTimeoutMs))
      << LogText();
  EXPECT_NE(LogText().find("console: a watcher came"), std::string::npos) << LogText();
  EXPECT_FALSE(door->Ended());
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ConsoleGroupTest,
    ::testing::Values(GroupCase{"SetGidDirectory", 02770, {}},
                      GroupCase{"NamedByTheSetting", 0770, {"DOOR_CONSOLE_GROUP=" + std::to_string(kConsoleGid)}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct DistrustCase {
  const char* name;
  mode_t mode;
  uid_t owner;
  bool socketGivenAway;  // the socket file chowned to another user
  const char* reason;
};

class ConsoleTrustTest : public ConsoleAccessTest, public ::testing::WithParamInterface<DistrustCase> {};

// Root sends its keys to no socket that someone other than its door could
// have put there: the reason is named, by --watch and by --nodes.
TEST_P(ConsoleTrustTest, RootRefusesASocketAStrangerCouldHavePut) {
  const DistrustCase& c = GetParam();
  MakeConsole(c.mode, c.owner);
  StartDoor();
  if (c.socketGivenAway) {
    ASSERT_EQ(lchown(SocketPath().c_str(), kOtherUid, kConsoleGid), 0);
  }
  const std::vector<std::string> environment{"DOOR_CONSOLE=" + console.string()};
  ExpectRefused({SKORPAD_BINARY, "--watch", "1"}, environment, 1, c.reason);
  ExpectRefused({SKORPAD_BINARY, "--nodes"}, environment, 0, c.reason);
  EXPECT_EQ(LogText().find("a watcher came"), std::string::npos) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Sockets, ConsoleTrustTest,
                         ::testing::Values(DistrustCase{"AnsweredByAnotherThanItsOwner", 02770, 0, true,
                                                        "is owned by uid 4103, but uid 4101 answers on it"},
                                           DistrustCase{"InAWorldWritableDirectory", 0777, 0, false,
                                                        "is writable by anyone and not sticky"},
                                           DistrustCase{"InAStickyWorldWritableDirectory", 01777, 0, false,
                                                        "is writable by anyone (sticky)"},
                                           DistrustCase{"InAStrangersDirectory", 0770, kOtherUid, false,
                                                        "is owned by uid 4103, neither the door's user nor root"},
                                           DistrustCase{"InADirectoryOfAnotherGroup", 0770, kDoorUid, false,
                                                        "which is not the console group"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// With DOOR_CONSOLE unset, door and watcher meet in /run/skorpad, mode
// 2770 of its group, from wherever each runs: tried in a mount namespace of
// its own, so that no other door on this machine sees that directory.
TEST_F(ConsoleAccessTest, DoorAndWatcherMeetInTheRunDirectory) {
  if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare (util-linux) is needed";
  const std::string doorCommand = kSetpriv + " --reuid=" + std::to_string(kDoorUid) +
                                  " --regid=" + std::to_string(kDoorUid) + " --groups=" + std::to_string(kConsoleGid) +
                                  " -- " + SKORPAD_BINARY + " /PNODE1";
  const std::string script =
      "unset DOOR_CONSOLE; mount -t tmpfs tmpfs /run || exit 77; mkdir -m 2770 /run/skorpad && chgrp " +
      std::to_string(kConsoleGid) + " /run/skorpad || exit 1; mkfifo /run/caller; DOOR_COM1=stdio " + doorCommand +
      " </run/caller >/dev/null 2>&1 & door=$!; exec 3>/run/caller; for i in $(seq 100); do [ -S "
      "/run/skorpad/skorpad-node1.sock ] && break; sleep "
      "0.05; done; "
      "cd / && " +
      kSetpriv + " --reuid=" + std::to_string(kSysopUid) + " --regid=" + std::to_string(kSysopUid) +
      " --groups=" + std::to_string(kConsoleGid) + " -- " + SKORPAD_BINARY +
      " --nodes; listed=$?; kill $door; wait $door; exit $listed";
  auto run =
      Start({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script}, {}, bbs.Root());
  const auto end = run->Wait(kTimeoutMs);
  if (end.exitCode == 77) GTEST_SKIP() << "no mount namespace here: " << PlainText(run->Output());
  EXPECT_EQ(end.exitCode, 0) << PlainText(run->Output());
  EXPECT_NE(PlainText(run->Output()).find("Night Owl"), std::string::npos) << PlainText(run->Output());
}

}  // namespace
