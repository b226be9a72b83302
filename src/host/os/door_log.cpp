#include "host/os/door_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "pc/cp437.h"

namespace host {

namespace {

DoorLogState state;

// The file the log goes to; empty when there is none.
std::string LogFileName() {
  const char* named = std::getenv("DOOR_LOG");
  return named != nullptr ? std::string(named) : state.defaultFileName;
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return stamp;
}

// A character of a log line as UTF-8; control bytes (a player's name may
// hold any) show as '?', so that reading the log on a terminal sends it no
// control sequence and no line can be split or forged.
std::string LoggedCharacter(unsigned char ch) {
  if (ch < 32 || ch == 127) return "?";
  return ch < 0x80 ? std::string(1, static_cast<char>(ch)) : Cp437ToUtf8(ch);
}

// A line the file took only part of (a full disk, a file-size limit) is cut
// off again, so that it cannot run into the next line written, while the
// file still ends with it (no other node has appended since).
void CutPartialLine(int fd, ssize_t written) {
  struct stat info {};
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < written || fstat(fd, &info) != 0 || info.st_size != end) return;
  const int cut = ftruncate(fd, end - written);
  (void)cut;
}

void FlushReport() {
  if (state.pendingReport.empty()) return;
  const std::string line = state.pendingReport;
  state.pendingReport.clear();
  DoorLog("report: " + line);
}

}  // namespace

void SetDoorLogFileName(std::string_view fileName) { state.defaultFileName = fileName; }

void SetDoorLogNode(unsigned node) { state.node = node; }

void DoorLog(std::string_view text) {
  const std::string fileName = LogFileName();
  if (fileName.empty()) return;
  std::string line = Timestamp() + " node " + std::to_string(state.node) + ": ";
  for (unsigned char ch : text) line += LoggedCharacter(ch);
  line += '\n';
  // Non-blocking: a named pipe nobody reads, or a device, never holds the
  // door in the open or the write.
  const int fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, line.data(), line.size());
  if (written > 0 && static_cast<std::size_t>(written) < line.size()) CutPartialLine(fd, written);
  close(fd);
}

void SetEndReason(std::string_view reason) { state.endReason = reason; }

void SetExitCodeMeaning(ExitCodeMeaning meaning) { state.exitCodeMeaning = meaning; }

const DoorLogState& DoorLogStatus() { return state; }

void ResetDoorLog() { state = DoorLogState{}; }

void LogEnd(int code) {
  FlushReport();
  std::string reason = state.endReason;
  if (reason.empty() && state.exitCodeMeaning != nullptr) reason = state.exitCodeMeaning(code);
  DoorLog("end: " + (reason.empty() ? std::string() : reason + ", ") + "exit code " + std::to_string(code));
}

void LogReportByte(std::uint8_t ch) {
  if (ch == '\n') {
    FlushReport();
  } else if (ch >= ' ') {
    state.pendingReport += static_cast<char>(ch);
  }
}

void LogReportLine(std::string_view text) {
  FlushReport();
  DoorLog("report: " + std::string(text));
}

}  // namespace host
