#pragma once
// DOS files on Linux: DOS names turned into host paths, the existence test,
// text files read as DOS text, and record files with whole-record reads and
// writes. Sharing modes are emulated with advisory locks: an open that meets
// an exclusive lock of another process (flock LOCK_EX, or an fcntl write lock
// over the whole file) fails, as a DOS sharing violation does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/os/unique_fd.h"

namespace host::os {

// The host path of a DOS name: "\" becomes "/", a drive letter X: stands for
// the directory in DOOR_DRIVE_X ("/" when unset), a name starting with "/" is
// a host path, any other name is relative to the current directory. The path
// as written is tried first; only when it does not exist is each component
// that does not exist as written matched against its directory's entries
// without regard to case.
std::string HostPath(std::string_view dosName);

// True for a regular file (read-only and hidden ones count); directories,
// devices, empty names and names with wildcards give false.
bool RegularFileExists(std::string_view dosName);

// A text file read line by line through a buffer of its own.
struct TextFile {
  std::string dosName;
  UniqueFd fd;
  std::vector<char> buffer;
  std::size_t next = 0;
  std::size_t filled = 0;
  std::size_t consumed = 0;  // bytes taken from the file so far
  bool endOfData = false;
  // Why the last open failed: the OS error, 0 when another program held the
  // file exclusively.
  int openError = 0;
};

inline constexpr std::size_t kTextLineCapacity = 255;
// A text file is read to this many bytes; what lies beyond counts as the end
// of the text, so a huge file without a line end costs no time.
inline constexpr std::size_t kTextFileLimit = std::size_t{1} << 20;

// Binds the file to a name; the file is closed first if it was open.
void AssignTextFile(TextFile& file, std::string_view dosName);
// Opens the bound file for reading at its start; false when the open fails
// (missing, not readable, or held exclusively by another program).
bool TryOpenTextFile(TextFile& file);
// Reads one line without its end: a line ends at CR (an LF right after it
// belongs to that end) or at a lone LF; Ctrl-Z or the byte limit ends the text. Characters
// beyond the capacity are skipped up to the line end. At the end of the text
// the line is empty.
std::string ReadTextLine(TextFile& file, std::size_t capacity = kTextLineCapacity);
// True when no character is left before the end of the file or a Ctrl-Z.
bool TextAtEnd(TextFile& file);
// Closes the file; does nothing when it is not open.
void CloseTextFile(TextFile& file);

// A file of fixed-size records with a position counted in records. Every
// failure of a read, write, seek, query or close ends the program with the
// I/O error stop: 100 for a short read, 101 for a short write, else the OS
// error number.
struct RecordFile {
  UniqueFd fd;
  std::size_t recordSize = 0;
  // The file position in bytes.
  std::int64_t offset = 0;
  // Why the last open failed: the OS error, 0 when another program held the
  // file exclusively.
  int openError = 0;
  // Counts the opens, so that a lock taken on one opening of the file is
  // told from the next one, which may get the same descriptor number.
  std::uint64_t openings = 0;
  // The I/O error stop's code for the last write that failed.
  int writeFailure = 0;
  // The path the name led to at the open, and the file found there.
  std::string hostPath;
  std::uint64_t device = 0, inode = 0;
};

// Opens an existing file for reading and writing without locking it
// (deny-none), position 0; false when the open fails.
bool TryOpenRecordFile(RecordFile& file, std::string_view dosName, std::size_t recordSize);
// Whether the last open failed because the file may not be written (its
// permissions, a read-only file system): no retry can mend that.
bool OpenRefusedForWriting(const RecordFile& file);
// What the door's user may not do with a file whose open for reading and
// writing was refused for its access (its permissions, a read-only file
// system), learnt by opening it for each alone: "read", "written" or "read
// or written".
std::string RefusedAccess(std::string_view dosName);
// Reads the record at the position into record (recordSize bytes); the
// position moves past it.
void ReadRecord(RecordFile& file, std::uint8_t* record);
// Reads count records in one go into records (count x recordSize bytes).
void ReadRecords(RecordFile& file, std::uint8_t* records, std::size_t count);
// Writes count records (count x recordSize bytes) at the position in one
// write; the position moves past them. A write that grew the file and then
// failed leaves it at its last whole record before the I/O error stop.
void WriteRecords(RecordFile& file, const std::uint8_t* records, std::size_t count);
// The same without the stop: how many of the records were stored whole. A
// write that failed notes its stop code in writeFailure, and the part of a
// record it added at the end of the file is cut off again.
std::size_t TryWriteRecords(RecordFile& file, const std::uint8_t* records, std::size_t count);
// The I/O error stop for the last failed write.
[[noreturn]] void StopOnWriteFailure(const RecordFile& file);
void WriteRecord(RecordFile& file, const std::uint8_t* record);
void SeekRecord(RecordFile& file, std::int64_t position);
std::int64_t RecordPosition(const RecordFile& file);
std::int64_t FileSizeBytes(const RecordFile& file);
void CloseRecordFile(RecordFile& file);

// An fcntl lock on count records from position, as other nodes take it
// too: a write lock to change them, a shared (read) lock to read them whole
// while no one writes. False while another process holds a lock that
// excludes it. Closing the file drops it as well.
enum class LockKind { write, shared };
bool TryLockRecords(RecordFile& file, std::int64_t position, std::int64_t count, LockKind kind = LockKind::write);

// A record lock held for a scope: taken by TryTake, released when the guard
// goes, through the descriptor it locked while the file is still the opening
// it locked (a close of the file has dropped the lock already, and a file
// opened again may hold a lock of its own on the same descriptor number). A failing unlock is
// passed over, since a guard's end may come while an I/O error stop unwinds;
// the process's end drops the lock in any case.
class [[nodiscard]] RecordLock {
 public:
  // The lock when TryLockRecords gets it, none while another process holds
  // any of the records.
  static std::optional<RecordLock> TryTake(RecordFile& file, std::int64_t position, std::int64_t count,
                                           LockKind kind = LockKind::write);

  RecordLock(RecordLock&& other) noexcept;
  RecordLock& operator=(RecordLock&& other) noexcept;
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock();

 private:
  RecordLock(const RecordFile& file, std::int64_t position, std::int64_t count) noexcept;
  void Unlock() noexcept;

  const RecordFile* file_;  // none once moved from
  int lockedFd_;
  std::uint64_t opening_;
  std::int64_t position_;
  std::int64_t count_;
};

// Whether the name leads to another file than the open one: another program
// has replaced it (a new file renamed over it). A name that leads nowhere
// (the file was removed) is no replacement: the open file stays the one.
// One look at the path found at the open; the name is resolved again only
// when that path leads nowhere.
bool RecordFileReplaced(const RecordFile& file, std::string_view dosName);

// One look at the name for both questions a step asks: whether the file was
// replaced (as RecordFileReplaced), and, when the name still leads to the
// open file, that file's size in bytes (-1 when the look did not tell it:
// the file was replaced, or its name leads nowhere).
struct RecordFileLook {
  bool replaced = false;
  std::int64_t size = -1;
};
RecordFileLook LookAtRecordFile(const RecordFile& file, std::string_view dosName);

}  // namespace host::os
