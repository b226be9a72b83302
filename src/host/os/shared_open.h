#pragma once
// DOS share modes emulated with advisory locks: an open that meets an
// exclusive lock of another process (flock LOCK_EX, or an fcntl write lock
// over the whole file) fails, as a DOS sharing violation does; and the OS
// error as the I/O error stop gives it.
#include <string_view>

namespace host::os {

// Opens the DOS name with the given flags as DOS would let a shared open
// through: not a directory, not held exclusively by another program; -1
// with errno set when it fails.
int OpenShared(std::string_view dosName, int flags);

// errno as an exit code: 1 to 255, 255 for any other.
int OsErrorCode();

// The I/O error stop with errno's code.
[[noreturn]] void StopOnOsError(const char* where);

}  // namespace host::os
