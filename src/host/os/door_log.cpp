#include "host/os/door_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "host/os/exit_codes.h"
#include "host/os/os_state.h"
#include "host/os/unique_fd.h"
#include "pc/visible_text.h"

namespace host::os {

namespace {

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return stamp;
}

// The file's name and the local time's offset as LogEndSignalSafe needs
// them: a handler may neither read the environment nor the time zone.
void PrepareSignalSafeEnd() {
  const std::string fileName = Os().doorLog.off ? std::string() : DoorLogFileName();
  const bool fits = fileName.size() < sizeof Os().doorLog.signalSafeFileName;
  fileName.copy(Os().doorLog.signalSafeFileName, fits ? fileName.size() : 0);
  Os().doorLog.signalSafeFileName[fits ? fileName.size() : 0] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) Os().doorLog.utcOffsetSeconds = local.tm_gmtoff;
}

// A line built in a fixed buffer: what a signal handler may write.
class FixedLine {
 public:
  void Append(const char* text) {
    for (; *text != '\0'; ++text) Put(*text >= ' ' && *text < 127 ? *text : '?');
  }
  // The number with at least the given digits, zeros in front.
  void AppendNumber(long long number, int digits = 1) {
    if (number < 0) Put('-');
    unsigned long long value = number < 0 ? 0ull - static_cast<unsigned long long>(number) : number;
    char reversed[24];
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 || count < digits);
    while (count > 0) Put(reversed[--count]);
  }
  // Room for the line end is always kept.
  void Put(char ch) {
    if (length_ + 1 < sizeof text_) text_[length_++] = ch;
  }
  void EndLine() { text_[length_++] = '\n'; }
  const char* Data() const { return text_; }
  std::size_t Length() const { return length_; }

 private:
  char text_[512];
  std::size_t length_ = 0;
};

// "YYYY-MM-DD HH:MM:SS" of a local time in seconds since the epoch, by the
// civil calendar (days to year, month and day after H. Hinnant).
void AppendTimestamp(FixedLine& line, long long localSeconds) {
  const long long days = (localSeconds >= 0 ? localSeconds : localSeconds - 86399) / 86400;
  const long long secondOfDay = localSeconds - days * 86400;
  const long long shifted = days + 719468;
  const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const long long dayOfEra = shifted - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthIndex = (5 * dayOfYear + 2) / 153;
  const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  line.AppendNumber(year, 4);
  line.Put('-');
  line.AppendNumber(month, 2);
  line.Put('-');
  line.AppendNumber(day, 2);
  line.Put(' ');
  line.AppendNumber(secondOfDay / 3600, 2);
  line.Put(':');
  line.AppendNumber(secondOfDay / 60 % 60, 2);
  line.Put(':');
  line.AppendNumber(secondOfDay % 60, 2);
}

// A line the file took only part of (a full disk, a file-size limit) is cut
// off again, so that it cannot run into the next line written, while the
// file still ends with it (no other node has appended since). Only
// async-signal-safe calls: a fatal signal's end line is cut here too.
void CutPartialLine(int fd, ssize_t written) {
  struct stat info {};
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < written || fstat(fd, &info) != 0 || info.st_size != end) return;
  const int cut = ftruncate(fd, end - written);
  (void)cut;
}

void FlushReport() {
  if (Os().doorLog.pendingReport.empty()) return;
  const std::string line = Os().doorLog.pendingReport;
  Os().doorLog.pendingReport.clear();
  DoorLog("report: " + line);
}

}  // namespace

void SetDoorLogFileName(std::string_view fileName) {
  Os().doorLog.defaultFileName = fileName;
  PrepareSignalSafeEnd();
}

void SetDoorLogNode(unsigned node) { Os().doorLog.node = node; }

void SetDoorLogShellUser(unsigned uid) {
  Os().doorLog.shell = true;
  Os().doorLog.shellUser = uid;
}

std::string DoorLogFileName() {
  const char* named = std::getenv("DOOR_LOG");
  return named != nullptr ? std::string(named) : Os().doorLog.defaultFileName;
}

int DoorLogWriteError(const std::string& file) {
  if (access(file.c_str(), F_OK) != 0) {
    const std::string directory = std::filesystem::path(file).parent_path().string();
    return access(directory.empty() ? "." : directory.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  }
  const UniqueFd fd(open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  return fd.valid() ? 0 : errno;
}

void TurnDoorLogOff() {
  Os().doorLog.off = true;
  PrepareSignalSafeEnd();
}

void TurnDoorLogOn() {
  Os().doorLog.off = false;
  PrepareSignalSafeEnd();
}

void DoorLog(std::string_view text) {
  PrepareSignalSafeEnd();
  const std::string fileName = DoorLogFileName();
  if (fileName.empty() || Os().doorLog.off) return;
  std::string line = Timestamp() +
                     (Os().doorLog.shell ? " shell (uid " + std::to_string(Os().doorLog.shellUser) + ")"
                                         : " node " + std::to_string(Os().doorLog.node)) +
                     ": ";
  // Control bytes (a player's name may hold any) show as '?', so that
  // reading the log on a terminal sends it no control sequence and no line
  // can be split or forged.
  line += pc::VisibleUtf8(text);
  line += '\n';
  // Non-blocking: a named pipe nobody reads, or a device, never holds the
  // door in the open or the write.
  const int fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, line.data(), line.size());
  if (written > 0 && static_cast<std::size_t>(written) < line.size()) CutPartialLine(fd, written);
  close(fd);
}

void SetEndReason(std::string_view reason, std::string_view remedy) {
  Os().doorLog.endReason = reason;
  Os().doorLog.endRemedy = remedy;
}

void ResetDoorLog() { Os().doorLog = DoorLogState{}; }

std::string EndText(int code) {
  const std::string reason =
      Os().doorLog.endReason.empty() ? std::string(ExitCodeMeaning(code)) : Os().doorLog.endReason;
  return reason + ", exit code " + std::to_string(code);
}

void LogEnd(int code) {
  FlushReport();
  DoorLog("end: " + EndText(code));
}

void LogEndSignalSafe(const char* reason, int code) {
  if (Os().doorLog.signalSafeFileName[0] == '\0') return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  FixedLine line;
  AppendTimestamp(line, static_cast<long long>(now.tv_sec) + Os().doorLog.utcOffsetSeconds);
  line.Append(Os().doorLog.shell ? " shell (uid " : " node ");
  line.AppendNumber(Os().doorLog.shell ? Os().doorLog.shellUser : Os().doorLog.node);
  if (Os().doorLog.shell) line.Put(')');
  line.Append(": end: ");
  line.Append(reason);
  line.Append(", exit code ");
  line.AppendNumber(code);
  line.EndLine();
  const int fd =
      open(Os().doorLog.signalSafeFileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, line.Data(), line.Length());
  if (written > 0 && static_cast<std::size_t>(written) < line.Length()) CutPartialLine(fd, written);
  close(fd);
}

// The carriage return of a report's line end stays out of its line; any
// other control byte (of a path or a name the report quotes) stays in, so
// that the log shows it as '?' as in every other line.
void LogReportByte(std::uint8_t ch) {
  if (ch == '\n') {
    FlushReport();
  } else if (ch != '\r') {
    Os().doorLog.pendingReport += static_cast<char>(ch);
  }
}

void LogReportLine(std::string_view text) {
  FlushReport();
  DoorLog("report: " + std::string(text));
}

}  // namespace host::os
