#pragma once
// Who may talk to a node's console socket, and which socket a watcher
// trusts. A door serves its own user, root and the console group: the group
// DOOR_CONSOLE_GROUP names (a group name or a gid), else the group of a
// set-group-ID socket directory; the socket is then mode 0660 with that
// group, else 0600. Both sides judge the other by the kernel's credentials of
// the peer, taken when it connected (or listened), never read afresh.
#include <sys/types.h>

#include <optional>
#include <string>

namespace host::watch {

// DOOR_CONSOLE_GROUP as the environment gives it: its text, and the group
// it names; known is false for a name that no group has.
struct ConsoleGroupSetting {
  std::string value;  // empty when unset or empty
  std::optional<gid_t> gid;
  bool known = true;
};
ConsoleGroupSetting ConsoleGroupSettingValue();
inline constexpr char kConsoleGroupVariable[] = "DOOR_CONSOLE_GROUP";
inline constexpr char kConsoleGroupAllowed[] = "a group name or gid";

// The console group of the socket directory: DOOR_CONSOLE_GROUP's, else the
// directory's own group when it is set-group-ID; none otherwise.
std::optional<gid_t> ConsoleGroup(const std::string& directory);
// "skorpad" or, for a gid without a name, its number.
std::string GroupName(gid_t gid);

// The door's side: whether the peer on a connection it accepted is its own
// user, root, or holds the console group (its group or one of its
// supplementary groups).
bool PeerMayWatch(int fd, std::optional<gid_t> group);
// The peer's uid as the kernel gives it; -1 when it cannot say.
uid_t PeerUid(int fd);

// The watcher's side: why the door answering on the connection to the
// socket at path (in directory) is not to be trusted, or nothing. Trusted is
// a door that owns the socket file and is this user or root, or one whose
// directory is writable only by its owner (that door's user or root), root
// and the console group: nobody else could have put the socket there.
std::optional<std::string> DistrustOf(int fd, const std::string& directory, const std::string& path);

}  // namespace host::watch
