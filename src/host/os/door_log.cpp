#include "host/os/door_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "pc/cp437.h"

namespace host {

namespace {

DoorLogState state;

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

void FlushReport() {
  if (state.pendingReport.empty()) return;
  const std::string line = state.pendingReport;
  state.pendingReport.clear();
  DoorLog("report: " + line);
}

}  // namespace

void SetDoorLogFileName(std::string_view fileName) { state.defaultFileName = fileName; }

void SetDoorLogNode(unsigned node) { state.node = node; }

std::string DoorLogFileName() {
  const char* named = std::getenv("DOOR_LOG");
  return named != nullptr ? std::string(named) : state.defaultFileName;
}

void TurnDoorLogOff() { state.off = true; }

void DoorLog(std::string_view text) {
  const std::string fileName = DoorLogFileName();
  if (fileName.empty() || state.off) return;
  std::string line = Timestamp() + " node " + std::to_string(state.node) + ": ";
  for (unsigned char ch : text) line += LoggedCharacter(ch);
  line += '\n';
  // Non-blocking: a named pipe nobody reads, or a device, never holds the
  // door in the open or the write.
  const int fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

void SetEndReason(std::string_view reason, std::string_view remedy) {
  state.endReason = reason;
  state.endRemedy = remedy;
}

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
