/*
 * Turns DOS names into host paths and, on top of that, tests for files, reads text line by line
 * and reads and writes fixed-size records. Both kinds of file are opened through OpenShared, which
 * leaves its reason in errno for openError. Text flows from FillTextBuffer through PeekTextChar to
 * ReadTextLine. Record calls work at the offset kept in RecordFile, not at the descriptor's own
 * position, and need a successful TryOpenRecordFile first, since they divide by recordSize and use
 * its descriptor. Failures after the open mostly end in IoErrorStop, while TryWriteRecords and
 * TryLockRecords hand some back to the caller.
 */
#include "host/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "host/os/exit.h"

namespace host::os {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kTextBufferSize = std::size_t{64} * 1024;

// ---- DOS names -------------------------------------------------------------

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Folds A to Z only, whatever the locale; bytes above 127 have to match exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads b for as long as a lasts.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string DriveDirectory(char drive) {
  // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43) and leaves a capital alone. This holds for
  // letters only, which IsDriveLetter has checked before the call.
  const char upper = static_cast<char>(drive & ~0x20);
  const std::string variable = std::string("DOOR_DRIVE_") + upper;
  const char* directory = std::getenv(variable.c_str());
  // A variable that is set but empty counts as unset.
  return (directory != nullptr && *directory != '\0') ? directory : "/";
}

// An empty directory stands for the current one, so the name stays relative: "" and "a" give "a",
// "/" and "a" give "/a", "/d" and "a" give "/d/a".
std::string JoinPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// The DOS name spelt as a host path, before any case matching.
std::string SpellAsHostPath(std::string_view dosName) {
  std::string name(dosName);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0])) {
    // With DOOR_DRIVE_C=/srv/c, "C:\GAME\X.DAT" becomes "/srv/c/GAME/X.DAT". "C:X.DAT" and
    // "C:\X.DAT" lead to the same file, as no current directory is kept per drive.
    const std::string rest = name.substr(2);
    const std::size_t start = rest.find_first_not_of('/');
    return JoinPath(DriveDirectory(name[0]), start == std::string::npos ? "" : rest.substr(start));
  }
  return name;
}

bool EntryExists(const std::string& path) {
  // lstat does not follow links, so a link whose target is missing still exists as spelt and is
  // not matched again.
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of the directory whose name equals the given one without regard
// to case; the first in byte order when several do.
std::optional<std::string> FindEntryIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    // Keeping the smallest name makes the choice independent of readdir's order: for "data",
    // "DATA" wins over "Data" because 'A' sorts before 'a'.
    if (SameIgnoringCase(entryName, name) && (!found || entryName < *found)) found = std::string(entryName);
  }
  closedir(dir);
  return found;
}

// Walks the path component by component, taking for each one that does not
// exist as spelt the directory entry that matches it without regard to case.
std::string MatchCase(const std::string& path) {
  std::string resolved = (!path.empty() && path.front() == '/') ? "/" : "";
  std::size_t begin = 0;
  while (begin < path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string_view component(path.data() + begin, end - begin);
    if (!component.empty()) {
      std::string candidate = JoinPath(resolved, component);
      if (!EntryExists(candidate)) {
        // Without a match the component stays as spelt and the walk goes on, so a name that does
        // not exist yet still gets the right case for the directories before it.
        if (const auto match = FindEntryIgnoringCase(resolved, component)) candidate = JoinPath(resolved, *match);
      }
      resolved = candidate;
    }
    begin = end + 1;
  }
  // The walk drops slashes, so a trailing one is put back. resolved is not empty here: a path of
  // two or more characters starts with "/" or has a component.
  if (path.size() > 1 && path.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

// ---- Sharing ---------------------------------------------------------------

bool FlockHeldExclusively(int fd) {
  // A shared request that does not wait is refused only by an exclusive lock, so other readers'
  // shared locks pass. Any other error counts as not held. The probe's own lock is given back at
  // once.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return false;
}

bool FcntlWriteLockOverFile(int fd) {
  struct flock probe {};
  // Asking for a read lock makes F_GETLK report write locks only. It takes no lock; it overwrites
  // probe with the lock in the way, or sets l_type to F_UNLCK.
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_WRLCK) return false;
  struct stat info;
  const off_t size = fstat(fd, &info) == 0 ? info.st_size : 0;
  // A length of 0 reaches to the end of the file however it grows. In a file of 1000 bytes a write
  // lock on bytes 0 to 99 lets the open through, one on all 1000 refuses it, so record locks do
  // not block opens.
  return probe.l_start == 0 && (probe.l_len == 0 || probe.l_len >= size);
}

// Whether another program holds the file in a mode that excludes others.
bool HeldExclusivelyByOther(int fd) { return FlockHeldExclusively(fd) || FcntlWriteLockOverFile(fd); }

// Needed because Linux lets a directory be opened read-only; only an open for writing fails by
// itself.
bool IsDirectory(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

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
  // -1 means nothing speaks against the file. Otherwise errno is set after the close, which could
  // overwrite it.
  if (refused < 0) return fd;
  close(fd);
  errno = refused;
  return -1;
}

// ---- Errors ----------------------------------------------------------------

int OsErrorCode() { return (errno >= 1 && errno <= 255) ? errno : 255; }

// Call it before anything else can change errno, which supplies the stop code.
[[noreturn]] void StopOnOsError(const char* where) { IoErrorStop(OsErrorCode(), where); }

// The stop code of a failed write: a write that stores nothing, or finds the
// disk full, is a short write.
int WriteFailureCode(ssize_t written) { return (written == 0 || errno == ENOSPC) ? 101 : OsErrorCode(); }

// ---- Text files ------------------------------------------------------------

void ResetTextBuffer(TextFile& file) {
  file.next = 0;
  file.filled = 0;
  file.consumed = 0;
  file.endOfData = false;
}

// Reads the next chunk into the buffer; false at the end of the file or of
// its first kTextFileLimit bytes.
bool FillTextBuffer(TextFile& file) {
  if (file.endOfData) return false;
  if (file.buffer.size() != kTextBufferSize) file.buffer.resize(kTextBufferSize);
  // consumed never passes the limit, so the subtraction cannot wrap. After sixteen full chunks of
  // 64 KiB it equals the limit of 1 MiB, wanted is 0, and the text ends without another read.
  const std::size_t wanted = std::min(file.buffer.size(), kTextFileLimit - file.consumed);
  ssize_t count = 0;
  do {
    count = wanted > 0 ? read(file.fd.get(), file.buffer.data(), wanted) : 0;
  } while (count < 0 && errno == EINTR);
  if (count < 0) StopOnOsError("ReadTextLine");
  file.next = 0;
  file.filled = static_cast<std::size_t>(count);
  file.consumed += file.filled;
  file.endOfData = count == 0;
  return count > 0;
}

// The next character without taking it, or -1 at the end of the file.
int PeekTextChar(TextFile& file) {
  if (file.next == file.filled && !FillTextBuffer(file)) return -1;
  // The cast keeps a byte of 0xFF at 255, apart from the -1 that marks the end.
  return static_cast<unsigned char>(file.buffer[file.next]);
}

bool EndsLine(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// ---- Record files ----------------------------------------------------------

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
  // With records of 100 bytes and 300 bytes before, a write that stopped at 450 is cut to 400. If
  // the file held 250 before and reached 280, the maximum keeps 250, so older bytes are not lost.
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
  // Position 3 and count 2 with records of 100 bytes lock bytes 300 to 499, which may lie beyond
  // the end of the file. A count of 0 would lock everything from the position on, as fcntl reads
  // length 0 that way.
  lock.l_start = static_cast<off_t>(position * static_cast<std::int64_t>(recordSize));
  lock.l_len = static_cast<off_t>(count * static_cast<std::int64_t>(recordSize));
  int result;
  do {
    // F_SETLK returns at once when the lock is taken elsewhere instead of waiting for it.
    result = fcntl(fd, F_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

std::string HostPath(std::string_view dosName) {
  std::string path = SpellAsHostPath(dosName);
  if (path.empty() || EntryExists(path)) return path;
  return MatchCase(path);
}

bool RegularFileExists(std::string_view dosName) {
  if (dosName.empty() || HasWildcards(dosName)) return false;
  struct stat info;
  // stat follows links, so a link to a regular file counts and one to a directory does not.
  return stat(HostPath(dosName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void AssignTextFile(TextFile& file, std::string_view dosName) {
  CloseTextFile(file);
  file.dosName = std::string(dosName);
}

bool TryOpenTextFile(TextFile& file) {
  CloseTextFile(file);
  // Cleared so that an error left by an earlier call is not taken for this open's reason.
  errno = 0;
  file.fd.reset(OpenShared(file.dosName, O_RDONLY));
  file.openError = file.fd.valid() ? 0 : errno;
  return file.fd.valid();
}

std::string ReadTextLine(TextFile& file, std::size_t capacity) {
  std::string line;
  for (;;) {
    if (PeekTextChar(file) < 0) return line;
    const char* begin = file.buffer.data() + file.next;
    const char* end = file.buffer.data() + file.filled;
    const char* stop = std::find_if(begin, end, EndsLine);
    // line never grows past capacity, so room cannot wrap. With capacity 5, "ABCDEFG" adds
    // "ABCDE", while next still moves over all seven characters.
    const std::size_t room = capacity - line.size();
    line.append(begin, std::min(static_cast<std::size_t>(stop - begin), room));
    file.next += static_cast<std::size_t>(stop - begin);
    // No line end in this chunk: the line goes on in the next one.
    if (stop != end) break;
  }
  const char ending = file.buffer[file.next];
  // Ctrl-Z is not taken, so each later read meets it again and returns an empty line.
  if (ending == kCtrlZ) return line;
  ++file.next;
  // The peek may refill the buffer, which finds an LF even when the CR was the last byte of a
  // chunk.
  if (ending == '\r' && PeekTextChar(file) == '\n') ++file.next;
  return line;
}

bool TextAtEnd(TextFile& file) {
  const int next = PeekTextChar(file);
  return next < 0 || next == kCtrlZ;
}

void CloseTextFile(TextFile& file) {
  if (!file.fd) return;
  // The descriptor is released first, so it is not closed twice. On Linux it is gone even after
  // EINTR, and a retry could close a number already in use again.
  const int result = close(file.fd.release());
  ResetTextBuffer(file);
  if (result != 0 && errno != EINTR) StopOnOsError("CloseTextFile");
}

namespace {

void NoteOpenedFile(RecordFile& file, std::string_view dosName) {
  struct stat open;
  // Asked through the descriptor, so device and inode belong to the file really opened, even if
  // the name has moved on since.
  if (fstat(file.fd.get(), &open) != 0) StopOnOsError("OpenRecordFile");
  file.hostPath = HostPath(dosName);
  file.device = open.st_dev;
  file.inode = open.st_ino;
}

}  // namespace

bool TryOpenRecordFile(RecordFile& file, std::string_view dosName, std::size_t recordSize) {
  errno = 0;
  const int fd = OpenShared(dosName, O_RDWR);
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
  // A missing file (ENOENT) or one held by another program (0) gives false.
  return file.openError == EACCES || file.openError == EPERM || file.openError == EROFS;
}

std::string RefusedAccess(std::string_view dosName) {
  const std::string path = HostPath(dosName);
  const auto refused = [&path](int flags) {
    // O_NONBLOCK keeps the open of a pipe from waiting for its other end, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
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
    // pread may return less than asked. Of 200 bytes it may give 150; the next round then asks for
    // the last 50 at the advanced offset.
    const ssize_t got = pread(file.fd.get(), records + done, total - done, file.offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) StopOnOsError("ReadRecord");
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
    if (written <= 0) {
      file.writeFailure = WriteFailureCode(written);
      CutPartialRecord(file, sizeBefore);
      // Of three records of 100 bytes with 250 stored, 2 are whole. The offset stays after the
      // bytes stored, perhaps inside a record, so seek before using the file again.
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
    // errno is set by hand because no system call has failed here and StopOnOsError reads it.
    errno = !file.fd ? EBADF : EINVAL;
    StopOnOsError("SeekRecord");
  }
  file.offset = position * static_cast<std::int64_t>(file.recordSize);
}

// Rounds down when the offset lies inside a record.
std::int64_t RecordPosition(const RecordFile& file) { return file.offset / static_cast<std::int64_t>(file.recordSize); }

std::int64_t FileSizeBytes(const RecordFile& file) {
  struct stat info;
  if (fstat(file.fd.get(), &info) != 0) StopOnOsError("FileSize");
  return info.st_size;
}

void CloseRecordFile(RecordFile& file) {
  const int result = close(file.fd.release());
  if (result != 0 && errno != EINTR) StopOnOsError("CloseRecordFile");
}

// fcntl locks belong to the process: records this program has locked already are granted again,
// and the new kind replaces the old.
bool TryLockRecords(RecordFile& file, std::int64_t position, std::int64_t count, LockKind kind) {
  const short type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
  if (SetRecordLock(file.fd.get(), file.recordSize, type, position, count)) return true;
  // POSIX lets a system report a conflicting lock by either error.
  if (errno == EAGAIN || errno == EACCES) return false;
  StopOnOsError("LockRecords");
}

std::optional<RecordLock> RecordLock::TryTake(RecordFile& file, std::int64_t position, std::int64_t count,
                                              LockKind kind) {
  if (!TryLockRecords(file, position, count, kind)) return std::nullopt;
  return RecordLock(file, position, count);
}

// Keeps a pointer to the file, so the RecordFile must outlive the lock and stay at its address.
RecordLock::RecordLock(const RecordFile& file, std::int64_t position, std::int64_t count) noexcept
    : file_(&file), lockedFd_(file.fd.get()), opening_(file.openings), position_(position), count_(count) {}

RecordLock::RecordLock(RecordLock&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      lockedFd_(other.lockedFd_),
      opening_(other.opening_),
      position_(other.position_),
      count_(other.count_) {}

RecordLock& RecordLock::operator=(RecordLock&& other) noexcept {
  // Assigning to itself would otherwise release the lock it is meant to keep.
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
    // The destructor may run between a failed call and the reading of its errno, so the unlock
    // must leave errno unchanged.
    const int saved = errno;
    SetRecordLock(lockedFd_, file_->recordSize, F_UNLCK, position_, count_);
    errno = saved;
  }
  file_ = nullptr;
}

RecordFileLook LookAtRecordFile(const RecordFile& file, std::string_view dosName) {
  struct stat named;
  // Only when both looks fail does the default result go back: not replaced, size -1.
  if (stat(file.hostPath.c_str(), &named) != 0 && stat(HostPath(dosName).c_str(), &named) != 0) return {};
  // Both are compared because inode numbers are unique only within one device.
  if (named.st_dev != file.device || named.st_ino != file.inode) return {.replaced = true};
  return {.size = named.st_size};
}

bool RecordFileReplaced(const RecordFile& file, std::string_view dosName) {
  return LookAtRecordFile(file, dosName).replaced;
}

}  // namespace host::os
