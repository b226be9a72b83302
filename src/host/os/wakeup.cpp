/*
 * Lets a signal handler end a poll through one process-wide non-blocking pipe, whose ends stay -1
 * until it exists.
 */
#include "host/os/wakeup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host::os {

namespace {

std::atomic<int> readEnd{-1};
std::atomic<int> writeEnd{-1};

}  // namespace

void PrepareWakeup() {
  if (readEnd.load() >= 0) return;
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  // Stored before the read end, so whoever sees a read end can already be woken.
  writeEnd.store(ends[1]);
  readEnd.store(ends[0]);
}

void WakeIdleWait() {
  const int fd = writeEnd.load();
  if (fd < 0) return;
  // The interrupted code may still be about to read errno.
  const int savedErrno = errno;
  const char byte = 1;
  ssize_t ignored = write(fd, &byte, 1);  // a full pipe wakes the wait as well
  (void)ignored;
  errno = savedErrno;
}

int WakeupDescriptor() { return readEnd.load(); }

void DrainWakeup() {
  const int fd = readEnd.load();
  char bytes[64];
  while (fd >= 0 && read(fd, bytes, sizeof bytes) > 0) {}
}

}  // namespace host::os
