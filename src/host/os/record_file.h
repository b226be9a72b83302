#pragma once
// Record files with whole-record reads and writes at a position, record
// locks, and the look at whether another program replaced the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/os/unique_fd.h"

namespace host::os {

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

// How a record file is opened: for reading and writing, or, by a program
// that only reads it (a listing), for reading alone.
enum class RecordAccess { readWrite, readOnly };
// Opens an existing file as access asks without locking it (deny-none),
// position 0; false when the open fails.
bool TryOpenRecordFile(RecordFile& file, std::string_view dosName, std::size_t recordSize,
                       RecordAccess access = RecordAccess::readWrite);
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
