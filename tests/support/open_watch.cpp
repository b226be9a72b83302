/*
 * Tells whether watched files were opened, created or modified, by collecting inotify events until
 * they are asked for.
 */
#include "support/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace testing_support {

OpenWatch::OpenWatch(std::initializer_list<std::filesystem::path> paths)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) error_ = "no inotify";
  // Later failures overwrite earlier ones, so error_ names the last path that failed.
  for (const std::filesystem::path& path : paths)
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CREATE | IN_MODIFY) < 0)
      error_ = "cannot watch " + path.string();
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) close(fd_);
}

bool OpenWatch::Touched() {
  bool touched = false;
  // Reading empties the queue, so the next call reports only newer events; the descriptor does not
  // block, which ends the loop.
  char events[4096];
  while (read(fd_, events, sizeof events) > 0) touched = true;
  return touched;
}

}  // namespace testing_support
