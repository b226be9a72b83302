// Whole-program figures: the time from starting the editor as a remote door
// until the caller has its first screen, and the count of a score file of
// 32767 records at start. Each figure is printed as a Markdown table row.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "editor/score_file.h"
#include "support/score_records.h"

namespace {

using bench::Clock;
using bench::Format;
using bench::Median;
using bench::Row;
using bench::Seconds;

constexpr int kStartRuns = 20;
constexpr int kCountRuns = 20;
constexpr int kScoreRecords = 32767;
// Steps, and the pread() calls beside them, taken in turns in blocks of these.
constexpr int kStepBlock = 1024;
constexpr int kLineFd = 3;
constexpr int kReadTimeoutMs = 5000;

// The first screen is complete once the record panel has been drawn and the
// cursor sent to the command position after it.
const std::string kPanelCount = "of 28";
const std::string kCommandPosition = "\x1b[2;22H";

// A fresh temporary directory, removed when the bench ends.
struct TempDirectory {
  std::filesystem::path path;
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skorpad-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TempDirectory() { std::filesystem::remove_all(path); }
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) std::abort();
}

// ---- Start-up to the first editor screen -------------------------------------

// The sample BBS with a drop file for a caller on COM1.
void PrepareSampleBbs(const std::filesystem::path& directory) {
  std::filesystem::copy(SKORPAD_SOURCE_DIR "/examples", directory, std::filesystem::copy_options::recursive);
  WriteFile(directory / "NODE1" / "DOOR.SYS",
            "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNight Owl\r\nTulsa, OK\r\n918 555-0142\r\n"
            "918 555-0199\r\nSECRET\r\n100\r\n212\r\n12-20-96\r\n3540\r\n59\r\n");
}

// Forks and runs the program headless in the directory: standard input and
// output on /dev/null, the line (when given) as descriptor 3 and COM1.
pid_t Launch(const std::filesystem::path& directory, int lineFd, const std::vector<std::string>& argv) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || chdir(directory.c_str()) != 0) _exit(127);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  if (lineFd >= 0) {
    dup2(lineFd, kLineFd);
    setenv("DOOR_COM1", ("fd:" + std::to_string(kLineFd)).c_str(), 1);
  }
  closefrom(lineFd >= 0 ? kLineFd + 1 : kLineFd);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

int WaitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) std::abort();
  return WEXITSTATUS(status);
}

// Reads from the caller's end; false at the end of the connection.
bool ReadSome(int fd, std::string& seen) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kReadTimeoutMs) != 1) {
    std::fprintf(stderr, "no answer from the door; it sent so far: %zu bytes\n", seen.size());
    std::abort();
  }
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0) std::abort();
  seen.append(buffer, static_cast<std::size_t>(n));
  return n > 0;
}

bool FirstScreenDone(const std::string& seen) {
  const std::size_t panel = seen.find(kPanelCount);
  return panel != std::string::npos && seen.find(kCommandPosition, panel) != std::string::npos;
}

// Seconds from the fork until the caller has read the whole first screen;
// then the caller quits with ESC and the door must end with code 0.
double TimeDoorStart(const std::filesystem::path& bbs) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  const Clock::time_point start = Clock::now();
  const pid_t door = Launch(bbs, fds[0], {SKORPAD_BINARY});
  close(fds[0]);
  std::string seen;
  while (!FirstScreenDone(seen)) {
    if (!ReadSome(fds[1], seen)) std::abort();
  }
  const double elapsed = Seconds(Clock::now() - start);
  const char escape = 27;
  if (write(fds[1], &escape, 1) != 1) std::abort();
  while (ReadSome(fds[1], seen)) {}
  close(fds[1]);
  if (WaitForExit(door) != 0) std::abort();
  return elapsed;
}

double TimeRun(const std::filesystem::path& directory, const std::vector<std::string>& argv) {
  const Clock::time_point start = Clock::now();
  if (WaitForExit(Launch(directory, -1, argv)) != 0) std::abort();
  return Seconds(Clock::now() - start);
}

void StartUp() {
  TempDirectory bbs;
  PrepareSampleBbs(bbs.path);
  std::vector<double> door, trueRuns, helpRuns;
  // Interleaved, so that a slow moment of the machine falls on all three.
  for (int run = 0; run < kStartRuns; ++run) {
    door.push_back(TimeDoorStart(bbs.path));
    trueRuns.push_back(TimeRun(bbs.path, {"/bin/true"}));
    helpRuns.push_back(TimeRun(bbs.path, {SKORPAD_BINARY, "/?"}));
  }
  Row("start-up to the caller's first editor screen, median of 20", Format("%.2f ms", Median(door) * 1e3),
      Format("%.2f ms /bin/true", Median(trueRuns) * 1e3) + Format(", %.2f ms skorpad /?", Median(helpRuns) * 1e3),
      "-");
}

// ---- Counting the score file ---------------------------------------------------

// Records "Player n" with score n, all else 0.
std::string ScoreFileBytes(int records) {
  std::string bytes;
  bytes.reserve(testing_support::ScoreFileSize(records));
  for (int n = 1; n <= records; ++n)
    bytes += testing_support::RecordBytes({.name = "Player " + std::to_string(n), .score = n});
  return bytes;
}

double TimeCount() {
  const Clock::time_point start = Clock::now();
  editor::CountScoreRecords();
  const double elapsed = Seconds(Clock::now() - start);
  if (editor::Editor.recordCount != kScoreRecords) {
    std::fprintf(stderr, "counted %d records, not %d\n", editor::Editor.recordCount, kScoreRecords);
    std::abort();
  }
  return elapsed;
}

// The same bytes read with plain read() calls of the given size.
double TimeReads(const std::filesystem::path& file, std::size_t size) {
  std::vector<char> buffer(size);
  const Clock::time_point start = Clock::now();
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::size_t total = 0;
  for (ssize_t n; (n = read(fd, buffer.data(), size)) > 0;) total += static_cast<std::size_t>(n);
  close(fd);
  const double elapsed = Seconds(Clock::now() - start);
  if (total != testing_support::ScoreFileSize(kScoreRecords)) std::abort();
  return elapsed;
}

void CountLargeFile() {
  TempDirectory data;
  const std::filesystem::path file = data.path / "STAKKA.DAT";
  WriteFile(file, ScoreFileBytes(kScoreRecords));
  editor::Editor.dataPath = data.path.string();
  std::vector<double> counts, recordReads, wholeReads;
  for (int run = 0; run < kCountRuns; ++run) {
    counts.push_back(TimeCount());
    recordReads.push_back(TimeReads(file, editor::kScoreRecordSize));
    wholeReads.push_back(TimeReads(file, std::filesystem::file_size(file)));
  }
  const double countMs = Median(counts) * 1e3, readMs = Median(wholeReads) * 1e3;
  Row("count of a 32767-record STAKKA.DAT at start, median of 20",
      Format("%.3f ms", countMs) + Format(" (%.2f x one read", countMs / readMs) + ", count " +
          std::to_string(editor::Editor.recordCount) + ")",
      Format("%.3f ms one read", readMs) + Format(", %.2f ms read() loop of 44 bytes", Median(recordReads) * 1e3),
      "under 1 ms and within 5 x one read");
}

// Steps through the whole file with ] as the editor makes them (each looks
// whether the file was replaced, reads the next record and follows the
// file's length), against a pread() of each record, in turns: a block of
// steps, then a pread() of each record of the same block.
void StepsPerSecond() {
  TempDirectory data;
  const std::filesystem::path file = data.path / "STAKKA.DAT";
  WriteFile(file, ScoreFileBytes(kScoreRecords));
  editor::Editor.dataPath = data.path.string();
  editor::CountScoreRecords();
  editor::OpenScoreFile();
  editor::ReadRecordNumber(1);
  const int fd = open(file.c_str(), O_RDONLY);
  char record[editor::kScoreRecordSize];
  double stepSeconds = 0, readSeconds = 0;
  for (int first = 1; first < kScoreRecords; first += kStepBlock) {
    const int last = std::min(first + kStepBlock, kScoreRecords);
    Clock::time_point start = Clock::now();
    for (int step = first; step < last; ++step) editor::ReadNextRecord();
    stepSeconds += Seconds(Clock::now() - start);
    start = Clock::now();
    for (int n = first; n < last; ++n)
      if (pread(fd, record, sizeof record, static_cast<off_t>(n) * editor::kScoreRecordSize) != sizeof record)
        std::abort();
    readSeconds += Seconds(Clock::now() - start);
  }
  close(fd);
  editor::CloseScoreFile();
  if (editor::Editor.currentNumber != kScoreRecords) std::abort();
  Row("steps through a 32767-record STAKKA.DAT with ]",
      Format("%.0f steps per second", (kScoreRecords - 1) / stepSeconds),
      Format("%.0f pread() calls of a record per second, in turns", (kScoreRecords - 1) / readSeconds), "-");
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  StartUp();
  CountLargeFile();
  StepsPerSecond();
  return 0;
}
