#pragma once
// Tests on real files: each test runs in a fresh temporary directory, which
// is the current directory and drive C: (DOOR_DRIVE_C). Another program
// holding a file is played by a child process that locks it.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/fixture.h"

namespace testing_support {

class FileTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file below the temporary directory, creating its directories.
  void WriteFile(const std::string& relativePath, const std::string& bytes);
  std::string ReadFile(const std::string& relativePath);
  // Full host path of a file below the temporary directory.
  std::string PathOf(const std::string& relativePath) const;

  // Another program holds the file exclusively until the program has paused
  // the given number of times on the test clock, then lets go: an open with
  // retries gets it at the next attempt.
  void HoldUntilPause(const std::string& relativePath, std::size_t pauses);

  std::filesystem::path directory;
  std::filesystem::path previousDirectory;
};

// How the child process holds the file.
enum class LockKind {
  FlockExclusive,    // flock LOCK_EX
  FcntlWholeFile,    // fcntl write lock from 0 to the end
  FcntlFirstRecord,  // fcntl write lock on the first score record only
};

// Forks a child that locks the file, waits until the lock is held, and
// returns the child's id. The child lets go after releaseAfterMs and ends;
// with a negative time it holds the lock until EndLockHolder.
pid_t HoldLock(const std::string& path, LockKind kind, int releaseAfterMs);
// Ends the child (if still running) and reaps it.
void EndLockHolder(pid_t child);

}  // namespace testing_support
