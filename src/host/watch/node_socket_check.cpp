/*
 * Checks with stat and access, creating nothing, whether a node's socket could be made in the
 * console directory. The checks run from the plainest obstacle to the rarest and the first that
 * fails decides the finding and the refusal; the later ones rely on the earlier having passed.
 * Mode and group are reported once the path is known to be a directory.
 */
#include "host/watch/node_socket_check.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "host/watch/console_access.h"
#include "host/watch/node_socket.h"

namespace host::watch {

namespace {

// "mode 2770, group bbs": the permission bits as chmod takes them.
std::string ModeAndGroup(const struct stat& info) {
  char mode[8];
  // The mask keeps setuid, setgid and sticky but drops the file type: 042770 gives "2770". At most
  // four digits come out, so the buffer holds them.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return std::string("mode ") + mode + ", group " + GroupName(info.st_gid);
}

}  // namespace

NodeSocketDirectoryInspection InspectNodeSocketDirectory(unsigned node) {
  NodeSocketDirectoryInspection inspection;
  const std::optional<std::string> directory = NodeSocketDirectory();
  if (!directory) return inspection;
  inspection.directory = *directory;
  const std::string socket = NodeSocketName(node);
  struct stat info {};
  sockaddr_un address{};
  if (stat(directory->c_str(), &info) != 0) {
    // Saved at once, since building the strings below may change errno.
    const int error = errno;
    inspection.found = std::string("cannot be found: ") + std::strerror(error);
    inspection.refusal = DirectoryRefusal(*directory, error);
  } else if (!S_ISDIR(info.st_mode)) {
    inspection.found = "not a directory";
    // stat succeeded here, so errno says nothing and the error is named outright.
    inspection.refusal = DirectoryRefusal(*directory, ENOTDIR);
  } else if (access(directory->c_str(), W_OK | X_OK) != 0) {
    // access judges by the real user and group, not the effective ones.
    const int error = errno;
    inspection.found = ModeAndGroup(info) + ", cannot be written: " + std::strerror(error);
    inspection.refusal = DirectoryRefusal(*directory, error);
  } else if (!SocketAddressFor(*directory + "/" + socket, address)) {
    inspection.found = ModeAndGroup(info) + ", too long a path for the socket " + socket;
    inspection.refusal = PathTooLong(*directory + "/" + socket);
  } else {
    inspection.found = ModeAndGroup(info) + ", writable: " + socket;
    inspection.usable = true;
  }
  return inspection;
}

}  // namespace host::watch
