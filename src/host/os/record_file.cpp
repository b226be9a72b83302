/*
 * Reads, writes and locks fixed-size records at a byte offset kept in the RecordFile, not in the
 * descriptor, so a seek is plain arithmetic and makes no system call. A successful open also notes
 * the path, device and inode, which LookAtRecordFile later compares with what the name leads to.
 * Locks are fcntl ranges worked out from record positions, and a RecordLock unlocks only while the
 * file is still on the opening it locked. TryWriteRecords hands a failure back with its stop code
 * noted; WriteRecords turns the same failure into the stop.
 */
#include "host/os/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "host/os/dos_names.h"
#include "host/os/exit.h"
#include "host/os/shared_open.h"

namespace host::os {

namespace {

// The stop code of a failed write: a write that stores nothing, or finds the
// disk full, is a short write.
int WriteFailureCode(ssize_t written) { return (written == 0 || errno == ENOSPC) ? 101 : OsErrorCode(); }

// A failed fstat gives -1, which is never above an earlier size, so CutPartialRecord then cuts
// nothing.
std::int64_t SizeOf(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? info.st_size : -1;
}

// After a failed write: the part of a record it added at the end of the file
// is cut off again, keeping what the file held before. The error stays.
void CutPartialRecord(const RecordFile& file, std::int64_t sizeBefore) {
  const int error = errno;
  const std::int64_t size = SizeOf(file.fd.get());
  const auto recordSize = static_cast<std::int64_t>(file.recordSize);
  // With 100-byte records, a file that grew from 250 to 430 bytes is cut to 400. One that grew
  // from 250 to 270 is cut to 250 and not to 200, since the odd 50 bytes were there before.
  if (size > sizeBefore && size % recordSize != 0) {
    const int cut = ftruncate(file.fd.get(), std::max(sizeBefore, size / recordSize * recordSize));
    (void)cut;
  }
  errno = error;
}

// Sets or clears an fcntl lock on the records through the descriptor; false
// when it fails, with errno telling why.
bool SetRecordLock(int fd, std::size_t recordSize, short type, std::int64_t position, std::int64_t count) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  // Two 128-byte records from position 3 cover bytes 384 to 639. A count of 0 would give length 0,
  // which fcntl takes as everything from the start onwards.
  lock.l_start = static_cast<off_t>(position * static_cast<std::int64_t>(recordSize));
  lock.l_len = static_cast<off_t>(count * static_cast<std::int64_t>(recordSize));
  int result;
  do {
    // F_SETLK does not wait: a lock held by another process comes back at once as an error.
    result = fcntl(fd, F_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void NoteOpenedFile(RecordFile& file, std::string_view dosName) {
  struct stat open;
  // Asks the open descriptor, not the path, so the identity noted is that of the file really
  // opened even if the name is changed meanwhile.
  if (fstat(file.fd.get(), &open) != 0) StopOnOsError("OpenRecordFile");
  file.hostPath = HostPath(dosName);
  file.device = open.st_dev;
  file.inode = open.st_ino;
}

}  // namespace

bool TryOpenRecordFile(RecordFile& file, std::string_view dosName, std::size_t recordSize, RecordAccess access) {
  // OpenShared turns away an empty or wildcard name without setting errno; cleared here, no older
  // error can slip into openError.
  errno = 0;
  const int fd = OpenShared(dosName, access == RecordAccess::readOnly ? O_RDONLY : O_RDWR);
  file.openError = fd >= 0 ? 0 : errno;
  file.fd.reset(fd);
  if (fd >= 0) ++file.openings;
  file.recordSize = recordSize;
  file.offset = 0;
  if (!file.fd.valid()) return false;
  NoteOpenedFile(file, dosName);
  return true;
}

bool OpenRefusedForWriting(const RecordFile& file) {
  return file.openError == EACCES || file.openError == EPERM || file.openError == EROFS;
}

std::string RefusedAccess(std::string_view dosName) {
  const std::string path = HostPath(dosName);
  const auto refused = [&path](int flags) {
    // O_NONBLOCK keeps the trial open from waiting on a FIFO or a serial line, and O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    return !UniqueFd(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)).valid();
  };
  const bool reading = refused(O_RDONLY);
  const bool writing = refused(O_WRONLY);
  if (reading && writing) return "read or written";
  return reading ? "read" : "written";
}

void ReadRecords(RecordFile& file, std::uint8_t* records, std::size_t count) {
  const std::size_t total = count * file.recordSize;
  std::size_t done = 0;
  while (done < total) {
    const ssize_t got = pread(file.fd.get(), records + done, total - done, file.offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) StopOnOsError("ReadRecord");
    // The file ended before all the records came. This stops the program even at a record
    // boundary, so a caller must know beforehand that count records are left.
    if (got == 0) IoErrorStop(100, "ReadRecord");
    done += static_cast<std::size_t>(got);
    file.offset += got;
  }
}

void ReadRecord(RecordFile& file, std::uint8_t* record) { ReadRecords(file, record, 1); }

std::size_t TryWriteRecords(RecordFile& file, const std::uint8_t* records, std::size_t count) {
  const std::int64_t sizeBefore = SizeOf(file.fd.get());
  const std::size_t total = count * file.recordSize;
  std::size_t done = 0;
  while (done < total) {
    const ssize_t written = pwrite(file.fd.get(), records + done, total - done, file.offset);
    if (written < 0 && errno == EINTR) continue;
    // A write that stores nothing counts as a failure too; trying it again could loop for ever.
    if (written <= 0) {
      file.writeFailure = WriteFailureCode(written);
      CutPartialRecord(file, sizeBefore);
      // With 100-byte records, 250 bytes stored before the failure count as 2 records. The offset
      // has still moved by 250, so a caller that goes on has to seek first.
      return done / file.recordSize;
    }
    done += static_cast<std::size_t>(written);
    file.offset += written;
  }
  return count;
}

void StopOnWriteFailure(const RecordFile& file) { IoErrorStop(file.writeFailure, "WriteRecord"); }

void WriteRecords(RecordFile& file, const std::uint8_t* records, std::size_t count) {
  if (TryWriteRecords(file, records, count) < count) StopOnWriteFailure(file);
}

void WriteRecord(RecordFile& file, const std::uint8_t* record) { WriteRecords(file, record, 1); }

void SeekRecord(RecordFile& file, std::int64_t position) {
  // The position is only noted here; a seek before the start fails as lseek would.
  if (!file.fd || position < 0) {
    errno = !file.fd ? EBADF : EINVAL;
    StopOnOsError("SeekRecord");
  }
  // A position past the end is accepted: a read there stops with code 100, while a write there
  // makes the file longer and leaves a gap of zeros.
  file.offset = position * static_cast<std::int64_t>(file.recordSize);
}

std::int64_t RecordPosition(const RecordFile& file) { return file.offset / static_cast<std::int64_t>(file.recordSize); }

std::int64_t FileSizeBytes(const RecordFile& file) {
  struct stat info;
  if (fstat(file.fd.get(), &info) != 0) StopOnOsError("FileSize");
  return info.st_size;
}

void CloseRecordFile(RecordFile& file) {
  const int result = close(file.fd.release());
  // An interrupted close is not repeated: on Linux the descriptor is already gone, and its number
  // may belong to another file by then.
  if (result != 0 && errno != EINTR) StopOnOsError("CloseRecordFile");
}

bool TryLockRecords(RecordFile& file, std::int64_t position, std::int64_t count, LockKind kind) {
  const short type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
  if (SetRecordLock(file.fd.get(), file.recordSize, type, position, count)) return true;
  // POSIX allows either error for a lock held elsewhere. Others end the program, such as EBADF for
  // a write lock on a file opened readOnly.
  if (errno == EAGAIN || errno == EACCES) return false;
  StopOnOsError("LockRecords");
}

std::optional<RecordLock> RecordLock::TryTake(RecordFile& file, std::int64_t position, std::int64_t count,
                                              LockKind kind) {
  if (!TryLockRecords(file, position, count, kind)) return std::nullopt;
  return RecordLock(file, position, count);
}

// Keeps a pointer to the RecordFile, which must therefore outlive the lock and stay at its
// address.
RecordLock::RecordLock(const RecordFile& file, std::int64_t position, std::int64_t count) noexcept
    : file_(&file), lockedFd_(file.fd.get()), opening_(file.openings), position_(position), count_(count) {}

RecordLock::RecordLock(RecordLock&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      lockedFd_(other.lockedFd_),
      opening_(other.opening_),
      position_(other.position_),
      count_(other.count_) {}

RecordLock& RecordLock::operator=(RecordLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    file_ = std::exchange(other.file_, nullptr);
    lockedFd_ = other.lockedFd_;
    opening_ = other.opening_;
    position_ = other.position_;
    count_ = other.count_;
  }
  return *this;
}

RecordLock::~RecordLock() { Unlock(); }

void RecordLock::Unlock() noexcept {
  if (file_ != nullptr && file_->fd.get() == lockedFd_ && file_->openings == opening_) {
    // The unlock may run while a caller has yet to look at errno, so its own error must not show.
    const int saved = errno;
    SetRecordLock(lockedFd_, file_->recordSize, F_UNLCK, position_, count_);
    errno = saved;
  }
  file_ = nullptr;
}

RecordFileLook LookAtRecordFile(const RecordFile& file, std::string_view dosName) {
  struct stat named;
  if (stat(file.hostPath.c_str(), &named) != 0 && stat(HostPath(dosName).c_str(), &named) != 0) return {};
  // An inode number is unique only within its device, so both must match.
  if (named.st_dev != file.device || named.st_ino != file.inode) return {.replaced = true};
  return {.size = named.st_size};
}

bool RecordFileReplaced(const RecordFile& file, std::string_view dosName) {
  return LookAtRecordFile(file, dosName).replaced;
}

}  // namespace host::os
