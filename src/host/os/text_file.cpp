/*
 * Reads a text file line by line through a 64 KB buffer. ReadTextLine and TextAtEnd look ahead
 * with PeekTextChar, which refills the buffer once it is used up. CR, LF or CR LF ends a line,
 * while Ctrl-Z ends the text and is never taken.
 */
#include "host/os/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/os/shared_open.h"

namespace host::os {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kTextBufferSize = std::size_t{64} * 1024;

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
  // Shrinks as the limit nears; at the limit it is 0, which is handled below like the end of the
  // file.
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
  return static_cast<unsigned char>(file.buffer[file.next]);
}

bool EndsLine(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

}  // namespace

void AssignTextFile(TextFile& file, std::string_view dosName) {
  CloseTextFile(file);
  file.dosName = std::string(dosName);
}

bool TryOpenTextFile(TextFile& file) {
  CloseTextFile(file);
  // OpenShared may fail without setting errno, and an older error must not be noted as the reason.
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
    const std::size_t room = capacity - line.size();
    // Characters beyond capacity are skipped, not kept for the next call: with capacity 5,
    // "ABCDEFGH" gives "ABCDE" and reading goes on at the following line.
    line.append(begin, std::min(static_cast<std::size_t>(stop - begin), room));
    file.next += static_cast<std::size_t>(stop - begin);
    if (stop != end) break;
  }
  const char ending = file.buffer[file.next];
  // Left in the buffer, so further calls return empty lines and TextAtEnd stays true.
  if (ending == kCtrlZ) return line;
  ++file.next;
  // When CR is the last byte of a chunk, the peek loads the next one, so a CR LF split across two
  // chunks still counts as one line end.
  if (ending == '\r' && PeekTextChar(file) == '\n') ++file.next;
  return line;
}

bool TextAtEnd(TextFile& file) {
  const int next = PeekTextChar(file);
  return next < 0 || next == kCtrlZ;
}

void CloseTextFile(TextFile& file) {
  if (!file.fd) return;
  const int result = close(file.fd.release());
  // Done before a possible stop, so no bytes of the closed file remain to be read.
  ResetTextBuffer(file);
  if (result != 0 && errno != EINTR) StopOnOsError("CloseTextFile");
}

}  // namespace host::os
