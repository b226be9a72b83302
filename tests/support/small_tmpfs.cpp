/*
 * Mounts a tmpfs for the object's lifetime, keeping the outcome for the test to ask.
 */
#include "support/small_tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace testing_support {

SmallTmpfs::SmallTmpfs(const std::filesystem::path& at, std::string size)
    : at_(at), options_("size=" + std::move(size)) {
  mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, options_.c_str()) == 0;
  if (!mounted_) error_ = std::strerror(errno);
}

SmallTmpfs::~SmallTmpfs() {
  // Detaching works even while files there are still open.
  if (mounted_) umount2(at_.c_str(), MNT_DETACH);
}

bool SmallTmpfs::MakeReadOnly() const {
  return mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) == 0;
}

void SmallTmpfs::Fill() const {
  const int fd = open((at_ / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
  const std::string block(4096, 'F');
  // A short write still counts as progress; the loop ends when a write fails, as on a full file
  // system.
  while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {}
  if (fd >= 0) close(fd);
}

}  // namespace testing_support
