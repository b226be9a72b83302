#include "host/os/shared_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/os/dos_names.h"
#include "host/os/exit.h"

namespace host::os {

namespace {

bool FlockHeldExclusively(int fd) {
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return false;
}

bool FcntlWriteLockOverFile(int fd) {
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_WRLCK) return false;
  struct stat info;
  const off_t size = fstat(fd, &info) == 0 ? info.st_size : 0;
  return probe.l_start == 0 && (probe.l_len == 0 || probe.l_len >= size);
}

// Whether another program holds the file in a mode that excludes others.
bool HeldExclusivelyByOther(int fd) { return FlockHeldExclusively(fd) || FcntlWriteLockOverFile(fd); }

bool IsDirectory(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Opens the DOS name with the given flags as DOS would let a shared open
// through: not a directory, not held exclusively by another program; -1
// with errno set when it fails.
int OpenShared(std::string_view dosName, int flags) {
  if (dosName.empty() || HasWildcards(dosName)) return -1;
  int fd;
  do {
    fd = open(HostPath(dosName).c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // errno tells why: EISDIR, or 0 for a file held by another program.
  const int refused = IsDirectory(fd) ? EISDIR : HeldExclusivelyByOther(fd) ? 0 : -1;
  if (refused < 0) return fd;
  close(fd);
  errno = refused;
  return -1;
}

int OsErrorCode() { return (errno >= 1 && errno <= 255) ? errno : 255; }

[[noreturn]] void StopOnOsError(const char* where) { IoErrorStop(OsErrorCode(), where); }

}  // namespace host::os
