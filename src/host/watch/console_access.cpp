/*
 * Judges the two ends of a console socket from the peer's kernel credentials and from file
 * ownership and modes. PeerMayWatch answers for the accepting end, against a group its caller
 * supplies. DistrustOf answers for the connecting end with a reason as text, or nothing, and turns
 * to the directory's permissions only when the door belongs to another ordinary user. No result is
 * kept: the environment, the group database and the directory are consulted on each call, so a
 * later call can answer differently.
 */
#include "host/watch/console_access.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/visible_text.h"

namespace host::watch {

namespace {

// Room for a name's entry in the group database, grown as getgrnam_r asks.
constexpr std::size_t kGroupBufferStart = 1024;
constexpr std::size_t kGroupBufferMost = 1 << 20;
// Supplementary groups asked of the kernel at first; more when it says so.
constexpr std::size_t kPeerGroupsStart = 64;

// The whole text has to be the number: "12a" stops before the end, "-1" does not parse as an
// unsigned type, and a value too large for gid_t gives an error, so each yields nothing.
std::optional<gid_t> GidOfNumber(const std::string& text) {
  gid_t gid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), gid);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return gid;
}

std::optional<gid_t> GidOfName(const std::string& name) {
  std::vector<char> buffer(kGroupBufferStart);
  for (;;) {
    group entry{};
    group* found = nullptr;
    const int error = getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // Doubling from 1024 reaches the limit after ten steps; ERANGE at that size falls through to
    // the error return, which ends the loop.
    if (error == ERANGE && buffer.size() < kGroupBufferMost) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return found->gr_gid;
  }
}

bool PeerCredentials(int fd, ucred& peer) {
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
}

// The peer's supplementary groups as it connected; empty where the kernel
// cannot tell them.
std::vector<gid_t> PeerGroups(int fd) {
  std::vector<gid_t> groups(kPeerGroupsStart);
  socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0) {
    if (errno != ERANGE) return {};
    // On ERANGE the kernel has stored the needed length in size, in bytes, hence the division; the
    // second call relies on that same size.
    groups.resize(size / sizeof(gid_t));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0) return {};
  }
  // Cuts off the unused zero entries, which would otherwise read as membership of gid 0.
  groups.resize(size / sizeof(gid_t));
  return groups;
}

std::string UidText(uid_t uid) { return "uid " + std::to_string(uid); }

// Why a directory lets others put a socket there, or nothing.
std::optional<std::string> DirectoryDistrust(const std::string& directory, uid_t door) {
  struct stat st {};
  const std::string shown = pc::VisibleText(directory);
  if (stat(directory.c_str(), &st) != 0) return shown + " cannot be looked at: " + std::strerror(errno);
  if (st.st_uid != door && st.st_uid != 0 && st.st_uid != geteuid())
    return shown + " is owned by " + UidText(st.st_uid) + ", neither the door's user nor root";
  if ((st.st_mode & S_IWOTH) != 0)
    return shown + ((st.st_mode & S_ISVTX) != 0 ? " is writable by anyone (sticky): any user could have put the socket"
                                                : " is writable by anyone and not sticky");
  const std::optional<gid_t> group = ConsoleGroup(directory);
  // For a set-group-ID directory with the variable unset, ConsoleGroup returns this same st_gid,
  // so group write passes.
  if ((st.st_mode & S_IWGRP) != 0 && (!group || *group != st.st_gid))
    return shown + " is writable by group " + GroupName(st.st_gid) + ", which is not the console group";
  return std::nullopt;
}

}  // namespace

ConsoleGroupSetting ConsoleGroupSettingValue() {
  ConsoleGroupSetting setting;
  const char* value = std::getenv(kConsoleGroupVariable);
  if (value == nullptr || *value == '\0') return setting;
  setting.value = value;
  // The number is tried first, so a group whose name is all digits cannot be chosen by that name.
  setting.gid = GidOfNumber(setting.value);
  if (!setting.gid) setting.gid = GidOfName(setting.value);
  setting.known = setting.gid.has_value();
  return setting;
}

std::optional<gid_t> ConsoleGroup(const std::string& directory) {
  const ConsoleGroupSetting setting = ConsoleGroupSettingValue();
  // A set variable decides even when its name is unknown: the result is then no group, not the
  // directory's.
  if (!setting.value.empty()) return setting.gid;
  struct stat st {};
  if (stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) != 0) return st.st_gid;
  return std::nullopt;
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(kGroupBufferStart);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return pc::VisibleText(found->gr_name);
  return std::to_string(gid);
}

uid_t PeerUid(int fd) {
  ucred peer{};
  return PeerCredentials(fd, peer) ? peer.uid : static_cast<uid_t>(-1);
}

bool PeerMayWatch(int fd, std::optional<gid_t> group) {
  ucred peer{};
  if (!PeerCredentials(fd, peer)) return false;
  if (peer.uid == 0 || peer.uid == geteuid()) return true;
  if (!group) return false;
  if (peer.gid == *group) return true;
  const std::vector<gid_t> groups = PeerGroups(fd);
  return std::find(groups.begin(), groups.end(), *group) != groups.end();
}

std::optional<std::string> DistrustOf(int fd, const std::string& directory, const std::string& path) {
  ucred peer{};
  if (!PeerCredentials(fd, peer)) return std::string("who answers cannot be told: ") + std::strerror(errno);
  // lstat does not follow a symbolic link, so a link at path is refused even if it leads to a
  // socket.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
    return "no console socket at " + pc::VisibleText(path) + " any more";
  if (st.st_uid != peer.uid)
    return "the socket " + pc::VisibleText(path) + " is owned by " + UidText(st.st_uid) + ", but " + UidText(peer.uid) +
           " answers on it";
  if (peer.uid == geteuid() || peer.uid == 0) return std::nullopt;
  return DirectoryDistrust(directory, peer.uid);
}

}  // namespace host::watch
