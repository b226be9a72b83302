/*
 * Gives each file test its own working directory, and lets a separate process hold a lock on a
 * file while the test runs. The directory also becomes drive C through the environment, and
 * TearDown undoes both. Lock holders are forked children that report over a pipe once they have
 * the lock; they let go after a set time or when killed, which HoldUntilPause ties to the fake
 * clock's delays.
 */
#include "support/file_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/score_records.h"

namespace testing_support {

void FileTest::SetUp() {
  DoorTest::SetUp();
  previousDirectory = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "skorpad-files-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  directory = pattern;
  std::filesystem::current_path(directory);
  setenv("DOOR_DRIVE_C", directory.c_str(), 1);
}

void FileTest::TearDown() {
  unsetenv("DOOR_DRIVE_C");
  // The process leaves the directory before it is deleted, so that later tests don't start in one
  // that no longer exists.
  std::filesystem::current_path(previousDirectory);
  std::filesystem::remove_all(directory);
  DoorTest::TearDown();
}

void FileTest::WriteFile(const std::string& relativePath, const std::string& bytes) {
  const std::filesystem::path path = directory / relativePath;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string FileTest::ReadFile(const std::string& relativePath) {
  std::ifstream in(directory / relativePath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string FileTest::PathOf(const std::string& relativePath) const { return (directory / relativePath).string(); }

namespace {

bool TakeLock(int fd, LockKind kind) {
  if (kind == LockKind::FlockExclusive) return flock(fd, LOCK_EX) == 0;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  // A length of 0 reaches to the end of the file however far it grows; otherwise the lock covers
  // the first record's bytes.
  lock.l_len = kind == LockKind::FcntlWholeFile ? 0 : kScoreRecordSize;
  return fcntl(fd, F_SETLKW, &lock) == 0;
}

[[noreturn]] void RunLockHolder(const std::string& path, LockKind kind, int releaseAfterMs, int readyFd) {
  const int fd = open(path.c_str(), O_RDWR);
  const char ready = (fd >= 0 && TakeLock(fd, kind)) ? 'y' : 'n';
  if (write(readyFd, &ready, 1) != 1) _exit(1);
  if (releaseAfterMs < 0) {
    for (;;) pause();
  }
  usleep(static_cast<useconds_t>(releaseAfterMs) * 1000);
  close(fd);
  // _exit skips the exit handlers and stream buffers inherited from the test program, which would
  // otherwise run or be written twice.
  _exit(0);
}

}  // namespace

pid_t HoldLock(const std::string& path, LockKind kind, int releaseAfterMs) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  // A process's own fcntl locks never conflict with each other, so the holder has to be another
  // process.
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    RunLockHolder(path, kind, releaseAfterMs, ready[1]);
  }
  // With the parent's write end closed, a child that dies without answering makes the read return
  // 0 instead of blocking forever.
  close(ready[1]);
  char answer = 'n';
  const bool held = read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
  if (!held) {
    EndLockHolder(child);
    ADD_FAILURE() << "the child could not lock " << path;
    return -1;
  }
  return child;
}

void FileTest::HoldUntilPause(const std::string& relativePath, std::size_t pauses) {
  const pid_t holder = HoldLock(PathOf(relativePath), LockKind::FlockExclusive, -1);
  clock.onDelay = [holder, pauses](FakeClock& c) {
    // Delay logs itself before calling this, so with pauses at 1 the lock goes during the first
    // delay. Delays logged earlier in the test count too.
    if (c.delays.size() == pauses) EndLockHolder(holder);
  };
}

void EndLockHolder(pid_t child) {
  // HoldLock returns -1 on failure, and kill with -1 would signal every process it is allowed to
  // reach, with 0 the test's own group.
  if (child <= 0) return;
  kill(child, SIGKILL);
  // Waiting until the child is gone leaves no zombie and means its lock has been released on
  // return.
  waitpid(child, nullptr, 0);
}

}  // namespace testing_support
