// Terminal I/O figures: processor time of an idle key wait, the delay from a
// caller's key to its echo through the line editor, and door output speed.
// Each figure is printed as a Markdown table row.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "door/startup.h"
#include "host/os/clock.h"
#include "host/sysop/keyboard.h"
#include "kit/multitasker.h"
#include "kit/settings.h"
#include "screen/ansi.h"
#include "serial/fossil_port.h"
#include "skorpad/line_editor.h"
#include "support/doubles.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

using bench::Clock;
using bench::Format;
using bench::Median;
using bench::Percentile;
using bench::Row;
using bench::Seconds;

constexpr int kIdleSeconds = 5;
constexpr int kLatencyKeys = 1000;
constexpr int kFieldWidth = 100;
constexpr std::size_t kOutputBytes = 1 << 20;
constexpr int kOutputRounds = 20;

// No local keyboard: the caller's line is what is measured.
testing_support::ScriptedKeyboard noKeys;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct SocketPair {
  int door = -1, caller = -1;
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    door = fds[0];
    caller = fds[1];
  }
};

// A remote door on COM1 = the descriptor, as door start-up leaves it.
void StartDoorOn(int fd) {
  setenv("DOOR_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
  host::sysop::SetKeyboard(&noKeys);
  screen::AnsiInit();
  door::DoorKitInit();
  kit::DoorSettings.statusBarEnabled = false;
  kit::DoorSettings.inactivityMinutes = 60;
  kit::CallerInfo.timeLeftMinutes = 600;
  kit::NoteDoorStart();
  kit::DetectMultitasker();
  if (!serial::FossilOpen(1)) std::abort();
}

void WriteByte(int fd, char ch) {
  if (write(fd, &ch, 1) != 1) std::abort();
}

// Reads from the caller's end until the text has arrived.
void ReadUntil(int fd, const std::string& expected) {
  std::string seen;
  char buffer[512];
  while (seen.find(expected) == std::string::npos) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) std::abort();
    seen.append(buffer, static_cast<std::size_t>(n));
  }
}

// The floor of a wait that wakes as often as the door's idle release: a bare
// poll() on a quiet line, 10 ms at a time, for the seconds given; its share
// of one core.
double BarePollWaitPercent(int seconds) {
  SocketPair line;
  const double cpuBefore = CpuSeconds();
  const Clock::time_point start = Clock::now();
  while (Seconds(Clock::now() - start) < seconds) {
    pollfd quiet{line.door, POLLIN, 0};
    poll(&quiet, 1, 10);
  }
  return 100 * (CpuSeconds() - cpuBefore) / Seconds(Clock::now() - start);
}

// The door waits for a key while the caller, a process of its own, runs the
// bare poll() loop in the same window and then types the key; the loop's
// share comes back on a pipe.
void IdleKeyWait() {
  SocketPair line;
  StartDoorOn(line.door);
  int floor[2];
  if (pipe(floor) != 0) std::abort();
  const pid_t caller = fork();
  if (caller == 0) {
    const double percent = BarePollWaitPercent(kIdleSeconds);
    WriteByte(line.caller, 'x');
    if (write(floor[1], &percent, sizeof percent) != sizeof percent) _exit(1);
    _exit(0);
  }
  const double cpuBefore = CpuSeconds();
  const Clock::time_point start = Clock::now();
  terminal::DoorGetKey();
  const double wall = Seconds(Clock::now() - start);
  const double cpu = CpuSeconds() - cpuBefore;
  double floorPercent = 0;
  if (read(floor[0], &floorPercent, sizeof floorPercent) != sizeof floorPercent) std::abort();
  waitpid(caller, nullptr, 0);
  close(floor[0]);
  close(floor[1]);
  serial::FossilClose();
  Row("processor time of a key wait idling 5 s", Format("%.3f %% of one core", 100 * cpu / wall),
      Format("%.3f %% bare 10 ms poll() loop, in the same window", floorPercent), "< 0.5 %");
}

// The door's side of the echo test: one line editor after the other.
[[noreturn]] void EchoingDoor(int fd) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(1);
  StartDoorOn(fd);
  for (;;) terminal::DoorInputLine("", kFieldWidth, false);
}

// A plain echo over the same kind of line, for comparison.
[[noreturn]] void PlainEcho(int fd) {
  char ch;
  while (read(fd, &ch, 1) == 1) WriteByte(fd, ch);
  _exit(0);
}

// The door or the plain echo on one end of a socket pair, a process of its
// own; the other end, the caller's, is returned.
struct Echoer {
  int caller;
  pid_t child;
};

Echoer StartEchoer(bool lineEditor) {
  SocketPair line;
  const pid_t child = fork();
  if (child == 0) {
    close(line.caller);
    lineEditor ? EchoingDoor(line.door) : PlainEcho(line.door);
  }
  close(line.door);
  return {line.caller, child};
}

void StopEchoer(const Echoer& echoer) {
  close(echoer.caller);  // the door sees the carrier drop and ends
  waitpid(echoer.child, nullptr, 0);
}

const std::string kFieldDrawn = "\x1b[u";

// Microseconds from the key's write until its echo is back; the line
// editor's field is emptied with Enter before it is full.
double EchoTime(int fd, bool lineEditor, int i) {
  if (lineEditor && i > 0 && i % (kFieldWidth - 1) == 0) {
    WriteByte(fd, '\r');
    ReadUntil(fd, "\r\n" + std::string("\x1b[s") + std::string(kFieldWidth, ' ') + kFieldDrawn);
  }
  const char key = static_cast<char>('a' + i % 26);
  const Clock::time_point sent = Clock::now();
  WriteByte(fd, key);
  ReadUntil(fd, std::string(1, key));
  return Seconds(Clock::now() - sent) * 1e6;
}

// Each key to the line editor is paired with the same key to the plain echo,
// the door's first in every other pair, so that both meet the machine in
// the same state.
void EchoLatency() {
  const Echoer door = StartEchoer(true), plain = StartEchoer(false);
  ReadUntil(door.caller, kFieldDrawn);
  std::vector<double> editor, echo;
  for (int i = 0; i < kLatencyKeys; ++i) {
    if (i % 2 == 0) editor.push_back(EchoTime(door.caller, true, i));
    echo.push_back(EchoTime(plain.caller, false, i));
    if (i % 2 != 0) editor.push_back(EchoTime(door.caller, true, i));
  }
  // The echo first: it holds a copy of the door's caller end.
  StopEchoer(plain);
  StopEchoer(door);
  std::sort(editor.begin(), editor.end());
  std::sort(echo.begin(), echo.end());
  Row("caller key to echo through the line editor, median", Format("%.0f us", Percentile(editor, 0.5)),
      Format("%.0f us plain socket echo, in turns", Percentile(echo, 0.5)), "-");
  Row("caller key to echo through the line editor, p99", Format("%.0f us", Percentile(editor, 0.99)),
      Format("%.0f us plain socket echo, in turns", Percentile(echo, 0.99)), "< 1000 us");
}

// Seconds from the start until the caller's end has read every byte.
double TimeDelivery(int callerFd, void (*send)(const std::string&), const std::string& text) {
  Clock::time_point finished;
  std::thread reader([&] {
    std::vector<char> buffer(65536);
    std::size_t received = 0;
    while (received < text.size()) {
      const ssize_t n = read(callerFd, buffer.data(), buffer.size());
      if (n <= 0) std::abort();
      received += static_cast<std::size_t>(n);
    }
    finished = Clock::now();
  });
  const Clock::time_point start = Clock::now();
  send(text);
  reader.join();
  return Seconds(finished - start);
}

std::string OutputText() {
  const std::string line = "Zandrell Stakka Editor: the quick brown fox jumps over the lazy dog 0123456789\r\n";
  std::string text;
  while (text.size() + line.size() <= kOutputBytes) text += line;
  return text + std::string(kOutputBytes - text.size(), '.');
}

int plainFd = -1;

// The text as the door sends it: texts of at most 255 characters, then the
// port closed, which waits for the queue to drain.
void DoorSend(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += 255) terminal::DoorWrite(std::string_view(text).substr(at, 255));
  serial::FossilClose();
}

void PlainSend(const std::string& text) {
  if (write(plainFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
}

// Rounds taken in turn, so that a slow moment of the machine falls on both.
void OutputThroughput() {
  const std::string text = OutputText();
  std::vector<double> door, plain;
  for (int round = 0; round < kOutputRounds; ++round) {
    SocketPair doorLine;
    StartDoorOn(doorLine.door);
    door.push_back(TimeDelivery(doorLine.caller, DoorSend, text));
    SocketPair plainLine;
    plainFd = plainLine.door;
    plain.push_back(TimeDelivery(plainLine.caller, PlainSend, text));
    for (int fd : {doorLine.caller, plainLine.door, plainLine.caller}) close(fd);  // the port closed the door's end
  }
  const double doorMs = Median(door) * 1e3, plainMs = Median(plain) * 1e3;
  Row("door output of 1 MiB to a socket, median of 20",
      Format("%.2f ms", doorMs) + Format(" (%.1f x one write)", doorMs / plainMs),
      Format("%.2f ms one write call", plainMs), "within 10 x one write");
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  IdleKeyWait();
  EchoLatency();
  OutputThroughput();
  return 0;
}
