#pragma once
// Text files read as DOS text, line by line through a buffer of their own.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/os/unique_fd.h"

namespace host::os {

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

}  // namespace host::os
