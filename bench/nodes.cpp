// Many nodes on one machine, each figure beside its baseline in the same
// window: the processor time and wakes of 1000 idle doors at the command
// prompt beside 1000 idle doors without console sockets, 1000 programs in
// poll() once a second and 1000 blocked in poll(), all measured at once; a
// caller's key to its echo beside a trivial echo program on the same kind of
// line (a pseudo-terminal and a socket), alone and with 1000 idle doors, at
// a watched door beside an unwatched one, and at a door that four refused
// peers flood beside a quiet one; a paste into the chat beside a
// 4 KiB echo program, headless, with a watcher and with the sysop's terminal;
// door output through the built program beside one write of the same bytes;
// the peak memory of one door beside a minimal ncurses program. Every door is
// the built program in a temporary copy of the sample BBS, its caller on the
// master side of a pseudo-terminal whose slave the door opens as COM1, or on
// one end of a socket pair whose other end it inherits as DOOR_COM1=fd:3.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "support/bbs_session.h"
#include "support/traced_calls.h"

namespace {

using bench::Clock;
using bench::Format;
using bench::Median;
using bench::Percentile;
using bench::Row;
using bench::Seconds;

constexpr int kIdleDoors = 1000;
constexpr int kEchoKeys = 10000;
constexpr int kNameLength = 20;  // the name field of the editor
constexpr int kSettleSeconds = 2;
// A door that someone sees wakes about once a minute: the wakes are counted
// over more than a minute.
constexpr int kDoorMeasureSeconds = 70;
constexpr int kAnswerTimeoutMs = 10000;

const std::string kCommandPosition = "\x1b[2;22H";
const std::string kRestoreCursor = "\x1b[u";

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "nodes bench: %s\n", why.c_str());
  std::exit(1);
}

// Room for a descriptor per line of two sets of idle doors and some to spare.
void RaiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 3 * kIdleDoors)
    Fail("the descriptor limit (ulimit -n) is " + std::to_string(limit.rlim_cur) + ", too low for the bench");
}

enum class LineKind : std::uint8_t { pseudoTerminal, socket };

const char* LineName(LineKind kind) { return kind == LineKind::socket ? "a socket line" : "a pseudo-terminal line"; }

// A pseudo-terminal: the master here, the slave set raw and held open until
// the program on it has answered, so that the master never reads as hung up.
// Or a socket pair: the caller's end here, the program's end (heldSlave)
// handed to the program and closed here once it has answered.
struct Line {
  int master = -1;
  int heldSlave = -1;
  std::string slavePath;
  std::string received;
  bool socket = false;
};

Line OpenLine() {
  Line line;
  line.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (line.master < 0 || grantpt(line.master) != 0 || unlockpt(line.master) != 0 ||
      ptsname_r(line.master, name, sizeof name) != 0)
    Fail("no pseudo-terminal (see /proc/sys/kernel/pty/max)");
  line.slavePath = name;
  line.heldSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios modes{};
  if (line.heldSlave < 0 || tcgetattr(line.heldSlave, &modes) != 0) Fail("cannot open " + line.slavePath);
  cfmakeraw(&modes);
  tcsetattr(line.heldSlave, TCSANOW, &modes);
  return line;
}

Line OpenSocketLine() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) Fail("no socket pair");
  Line line;
  line.master = ends[0];
  fcntl(line.master, F_SETFD, FD_CLOEXEC);
  line.heldSlave = ends[1];  // inherited by the program as descriptor 3, so without close-on-exec
  line.slavePath = "a socket pair";
  line.socket = true;
  return line;
}

Line OpenLineOf(LineKind kind) { return kind == LineKind::socket ? OpenSocketLine() : OpenLine(); }

// In a child: the program's end of the line, every other descriptor above 2
// closed (a socket's end moved to descriptor 3, a slave opened by its path).
int ProgramEnd(const Line& line) {
  if (!line.socket) {
    closefrom(3);
    return open(line.slavePath.c_str(), O_RDWR | O_NOCTTY);
  }
  if (line.heldSlave != 3) dup2(line.heldSlave, 3);
  closefrom(4);
  return 3;
}

// A sysop's terminal of 80 x 25.
Line OpenConsole() {
  Line console = OpenLine();
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(console.master, TIOCSWINSZ, &size);
  return console;
}

void ReleaseSlave(Line& line) {
  if (line.heldSlave >= 0) close(line.heldSlave);
  line.heldSlave = -1;
}

void CloseLine(Line& line) {
  ReleaseSlave(line);
  if (line.master >= 0) close(line.master);
  line.master = -1;
}

void WriteAll(int fd, const std::string& bytes) {
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("write to a line failed");
}

// Reads what the line has, waiting at most the given time for the first
// bytes; false when nothing came.
bool ReadSome(Line& line, int timeoutMs) {
  pollfd p{line.master, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) != 1) return false;
  char buffer[8192];
  const ssize_t n = read(line.master, buffer, sizeof buffer);
  if (n <= 0) Fail("a line was hung up");
  line.received.append(buffer, static_cast<std::size_t>(n));
  ReleaseSlave(line);
  return true;
}

void ReadUntil(Line& line, const std::function<bool(const std::string&)>& done) {
  while (!done(line.received))
    if (!ReadSome(line, kAnswerTimeoutMs)) Fail("no answer on " + line.slavePath);
}

bool AtCommandPrompt(const std::string& bytes) {
  return bytes.ends_with(kCommandPosition) && bytes.find(" of ") != std::string::npos;
}

// A door: the program started in the BBS with its caller on the line.
// Headless (standard input and output on /dev/null) unless a console line
// is given for the sysop's terminal.
struct Door {
  pid_t pid = -1;
  Line line;
};

// The program run under strace, its calls written to the trace file.
[[noreturn]] void ExecTraced(const std::string& trace, const char* program) {
  execl("/usr/bin/strace", "strace", "-f", "-qq", "-o", trace.c_str(), program, static_cast<char*>(nullptr));
  _exit(127);
}

// Where the door serves its console socket (DOOR_CONSOLE): a directory, ""
// for none, or nullptr to leave the setting unset (the BBS directory, where
// only the first door of node 1 gets one). With a trace file the door runs
// under strace.
pid_t Spawn(const std::filesystem::path& directory, const Line& line, const Line* console,
            const char* consoleSetting = nullptr, const std::string* trace = nullptr) {
  const pid_t child = fork();
  if (child != 0) return child;
  setsid();
  const int terminal = console != nullptr ? open(console->slavePath.c_str(), O_RDWR) : open("/dev/null", O_RDWR);
  if (terminal < 0 || chdir(directory.c_str()) != 0) _exit(127);
  if (console != nullptr) ioctl(terminal, TIOCSCTTY, 0);
  for (int fd = 0; fd <= 2; ++fd) dup2(terminal, fd);
  if (line.socket) {
    ProgramEnd(line);
    setenv("DOOR_COM1", "fd:3", 1);
  } else {
    closefrom(3);
    setenv("DOOR_COM1", line.slavePath.c_str(), 1);
  }
  setenv("TERM", "xterm-256color", 1);
  if (consoleSetting != nullptr) setenv("DOOR_CONSOLE", consoleSetting, 1);
  if (trace != nullptr) ExecTraced(*trace, SKORPAD_BINARY);
  execl(SKORPAD_BINARY, SKORPAD_BINARY, static_cast<char*>(nullptr));
  _exit(127);
}

Door StartDoor(const testing_support::TempBbs& bbs, const char* consoleSetting = nullptr,
               LineKind kind = LineKind::pseudoTerminal) {
  Door door;
  door.line = OpenLineOf(kind);
  door.pid = Spawn(bbs.Root(), door.line, nullptr, consoleSetting);
  ReadUntil(door.line, AtCommandPrompt);
  door.line.received.clear();
  return door;
}

// A door with the sysop's terminal on the console line, at the command
// prompt.
Door StartDoorWithConsole(const testing_support::TempBbs& bbs, Line& console) {
  Door door;
  door.line = OpenLine();
  door.pid = Spawn(bbs.Root(), door.line, &console);
  while (!AtCommandPrompt(door.line.received)) {
    ReadSome(console, 0);
    ReadSome(door.line, 10);
  }
  return door;
}

// Ends processes already sent SIGKILL.
void Reap(Door& door) {
  waitpid(door.pid, nullptr, 0);
  CloseLine(door.line);
}

void StopDoor(Door& door) {
  kill(door.pid, SIGKILL);
  Reap(door);
}

void StopDoors(std::vector<Door>& doors) {
  for (Door& door : doors) kill(door.pid, SIGKILL);
  for (Door& door : doors) Reap(door);
  doors.clear();
}

std::vector<Door> StartDoors(const testing_support::TempBbs& bbs, int count) {
  std::vector<Door> doors;
  for (int i = 0; i < count; ++i) doors.push_back(StartDoor(bbs));
  return doors;
}

// A directory of its own for a door's console socket (every door here is
// node 1, and a node has one socket per directory).
std::string NodeSocketDirectory(const testing_support::TempBbs& bbs, const std::string& name) {
  const std::filesystem::path directory = bbs.Root() / "consoles" / name;
  std::filesystem::create_directories(directory);
  return directory.string();
}

// Doors each serving a console socket in a directory of its own, or with
// no socket at all (DOOR_CONSOLE empty).
std::vector<Door> StartDoorsWithSockets(const testing_support::TempBbs& bbs, int count, bool sockets) {
  std::vector<Door> doors;
  for (int i = 0; i < count; ++i) {
    const std::string setting = sockets ? NodeSocketDirectory(bbs, std::to_string(i)) : "";
    doors.push_back(StartDoor(bbs, setting.c_str()));
  }
  return doors;
}

// ---- Processor time of idle nodes ------------------------------------------------

// The scheduler's own account of a process: nanoseconds run and the times
// it was put on a processor (each wake at least once).
struct RunAccount {
  std::uint64_t ns = 0;
  std::uint64_t runs = 0;
};

RunAccount AccountOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  RunAccount account;
  std::uint64_t waitNs = 0;
  if (!(in >> account.ns >> waitNs >> account.runs)) Fail("cannot read the processor time of " + std::to_string(pid));
  return account;
}

RunAccount Summed(const std::vector<pid_t>& pids) {
  RunAccount sum;
  for (pid_t pid : pids) {
    const RunAccount one = AccountOf(pid);
    sum.ns += one.ns;
    sum.runs += one.runs;
  }
  return sum;
}

// Processor time of all the processes over the measuring window, as a share
// of one core, and their wakes per minute each.
struct IdleCost {
  double share = 0;
  double wakesPerMinute = 0;
};

IdleCost CostBetween(const RunAccount& before, const RunAccount& after, std::size_t processes, double seconds) {
  return {static_cast<double>(after.ns - before.ns) / 1e9 / seconds,
          static_cast<double>(after.runs - before.runs) / static_cast<double>(processes) * 60 / seconds};
}

// Each set of processes over the same window.
std::vector<IdleCost> CostsOf(const std::vector<std::vector<pid_t>>& sets, int measureSeconds) {
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  std::vector<RunAccount> before;
  for (const std::vector<pid_t>& pids : sets) before.push_back(Summed(pids));
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(measureSeconds));
  std::vector<IdleCost> costs;
  for (std::size_t i = 0; i < sets.size(); ++i)
    costs.push_back(CostBetween(before[i], Summed(sets[i]), sets[i].size(), Seconds(Clock::now() - start)));
  return costs;
}

// A program that waits on a quiet pseudo-terminal of its own in poll() with
// the given timeout (-1: until something happens), in a process of its own.
pid_t StartPollLoop(const Line& line, int timeoutMs) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int fd = ProgramEnd(line);
  for (;;) {
    pollfd quiet{fd, POLLIN, 0};
    poll(&quiet, 1, timeoutMs);
  }
}

// 1000 poll loops, each on a quiet socket of its own (a pseudo-terminal
// would change nothing of a sleep in poll(), and the doors need theirs).
struct PollLoops {
  std::vector<Line> lines;
  std::vector<pid_t> pids;
};

PollLoops StartPollLoops(int timeoutMs) {
  PollLoops loops;
  for (int i = 0; i < kIdleDoors; ++i) {
    loops.lines.push_back(OpenSocketLine());
    loops.pids.push_back(StartPollLoop(loops.lines.back(), timeoutMs));
  }
  return loops;
}

void StopPollLoops(PollLoops& loops) {
  for (pid_t pid : loops.pids) kill(pid, SIGKILL);
  for (pid_t pid : loops.pids) waitpid(pid, nullptr, 0);
  for (Line& line : loops.lines) CloseLine(line);
}

std::string Described(const IdleCost& cost) {
  return Format("%.3f %% of one core", 100 * cost.share) + Format(", %.2f wakes per minute each", cost.wakesPerMinute);
}

std::vector<pid_t> PidsOf(const std::vector<Door>& doors) {
  std::vector<pid_t> pids;
  for (const Door& door : doors) pids.push_back(door.pid);
  return pids;
}

// The two sets of doors and the two sets of poll loops run at once and are
// measured over the same window, so that all meet the machine in the same
// state.
void IdleNodes(const testing_support::TempBbs& bbs) {
  std::vector<Door> withSockets = StartDoorsWithSockets(bbs, kIdleDoors, true);
  std::vector<Door> withoutSockets = StartDoorsWithSockets(bbs, kIdleDoors, false);
  PollLoops secondLoops = StartPollLoops(1000);
  PollLoops blockedLoops = StartPollLoops(-1);
  const std::vector<IdleCost> costs =
      CostsOf({PidsOf(withSockets), PidsOf(withoutSockets), secondLoops.pids, blockedLoops.pids}, kDoorMeasureSeconds);
  StopDoors(withSockets);
  StopDoors(withoutSockets);
  StopPollLoops(secondLoops);
  StopPollLoops(blockedLoops);
  const IdleCost &doorCost = costs[0], &withoutCost = costs[1], &second = costs[2], &blocked = costs[3];
  Row("1000 idle headless doors at the command prompt that nobody watches, each on its own pseudo-terminal line and "
      "with its console socket",
      Described(doorCost) + Format(" (%.3f x the once-a-second programs)", doorCost.share / second.share),
      "in the same window, 1000 programs in poll() once a second: " + Described(second) +
          "; 1000 blocked in poll(): " + Described(blocked),
      "at most 0.3 wakes per minute, at most 1/20 (0.05 x) of the once-a-second programs");
  Row("1000 idle doors with their console sockets (DOOR_CONSOLE a directory each), in the same window",
      Described(doorCost) + (withoutCost.share > 0 ? Format(" (%.2f x)", doorCost.share / withoutCost.share)
                                                   : std::string(" (neither set ran in the window)")),
      "1000 idle doors without (DOOR_CONSOLE empty): " + Described(withoutCost), "at most 1.05 x the doors without");
}

// The set-up of a BBS with a sysop group: console directories of root's,
// set-group-ID with the group and mode 2770 as /run/skorpad is, each holding
// as many nodes as a door's node number reaches, every door taking the
// lowest free one (DOOR_NODE=auto) with its socket 0660 of the group.
std::vector<Door> StartDoorsInGroupDirectories(const testing_support::TempBbs& bbs, int count) {
  constexpr gid_t kSysopGroup = 4100;
  constexpr int kNodesPerDirectory = 250;
  setenv("DOOR_NODE", "auto", 1);
  std::vector<Door> doors;
  for (int i = 0; i < count; ++i) {
    const std::string directory = NodeSocketDirectory(bbs, "group" + std::to_string(i / kNodesPerDirectory));
    if (i % kNodesPerDirectory == 0 &&
        (chown(directory.c_str(), 0, kSysopGroup) != 0 || chmod(directory.c_str(), 02770) != 0))
      Fail("cannot give " + directory + " the sysop group");
    doors.push_back(StartDoor(bbs, directory.c_str()));
  }
  unsetenv("DOOR_NODE");
  return doors;
}

// The doors of the group set-up beside those with a socket directory each,
// as before the group, over the same window.
void IdleNodesInGroupSetUp(const testing_support::TempBbs& bbs) {
  std::vector<Door> grouped = StartDoorsInGroupDirectories(bbs, kIdleDoors);
  std::vector<Door> apart = StartDoorsWithSockets(bbs, kIdleDoors, true);
  const std::vector<IdleCost> costs = CostsOf({PidsOf(grouped), PidsOf(apart)}, kDoorMeasureSeconds);
  StopDoors(grouped);
  StopDoors(apart);
  const IdleCost &groupCost = costs[0], &apartCost = costs[1];
  Row("1000 idle doors in the sysop group's set-up (set-gid directories of mode 2770, DOOR_NODE=auto, sockets 0660 "
      "of the group), in the same window",
      Described(groupCost) + (apartCost.share > 0 ? Format(" (%.2f x)", groupCost.share / apartCost.share)
                                                  : std::string(" (neither set ran in the window)")),
      "1000 idle doors each with a socket directory of its own (mode 0600 sockets, node 1): " + Described(apartCost),
      "at most 1.05 x the doors apart");
}

// Microseconds from writing the key until its echo has been read back.
double TimeEcho(Line& line, char key) {
  line.received.clear();
  const Clock::time_point sent = Clock::now();
  WriteAll(line.master, std::string(1, key));
  ReadUntil(line, [key](const std::string& bytes) { return bytes.find(key) != std::string::npos; });
  return Seconds(Clock::now() - sent) * 1e6;
}

char KeyNumber(int i) { return static_cast<char>('a' + i % 26); }

// The trivial program: every byte read is written back.
pid_t StartEchoProgram(const Line& line) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int fd = ProgramEnd(line);
  char ch;
  while (read(fd, &ch, 1) == 1)
    if (write(fd, &ch, 1) != 1) break;
  _exit(0);
}

// The p99 of a line is taken in rounds of consecutive keys, and the figures
// are the medians over the rounds: the p99 of each side and the ratio of
// the two in the same round. A burst of the machine's other work then moves
// one round, not the figure.
constexpr int kEchoRounds = 10;

struct EchoFigures {
  double p99 = 0, baselineP99 = 0, ratio = 0;
};

double RoundP99(const std::vector<double>& micros, int round) {
  const std::size_t size = micros.size() / kEchoRounds;
  const auto first = micros.begin() + static_cast<std::ptrdiff_t>(size * static_cast<std::size_t>(round));
  std::vector<double> sorted(first, first + static_cast<std::ptrdiff_t>(size));
  std::sort(sorted.begin(), sorted.end());
  return Percentile(sorted, 0.99);
}

EchoFigures FiguresOf(const std::vector<double>& doorMicros, const std::vector<double>& echoMicros) {
  std::vector<double> doorP99, echoP99, ratios;
  for (int round = 0; round < kEchoRounds; ++round) {
    doorP99.push_back(RoundP99(doorMicros, round));
    echoP99.push_back(RoundP99(echoMicros, round));
    ratios.push_back(doorP99.back() / echoP99.back());
  }
  return {Median(doorP99), Median(echoP99), Median(ratios)};
}

// Keys timed on both lines before the figures are taken: the caches, the
// scheduler's view of both programs and the door's first paths settle.
constexpr int kWarmUpKeys = 400;

// A caller editing the name again and again: A and Ctrl-Y empty the field,
// twenty letters are typed, Enter stores them.
struct NameTyping {
  Line* line;
  int typed = 0;  // letters in the field
};

void OpenNameField(Line& line) {
  line.received.clear();
  WriteAll(line.master, "a\x19");
  ReadUntil(line, [](const std::string& bytes) {
    return bytes.ends_with(kRestoreCursor) && bytes.find(kRestoreCursor) != bytes.rfind(kRestoreCursor);
  });
}

void StoreName(Line& line) {
  line.received.clear();
  WriteAll(line.master, "\r");
  ReadUntil(line, AtCommandPrompt);
}

// One letter typed and timed, the field opened before and stored after as
// needed (untimed).
double TimeNameKey(NameTyping& typing, char key) {
  if (typing.typed == 0) OpenNameField(*typing.line);
  const double micros = TimeEcho(*typing.line, key);
  if (++typing.typed == kNameLength) {
    StoreName(*typing.line);
    typing.typed = 0;
  }
  return micros;
}

// The samples of the measured line and of its baseline, the warm-up keys
// left out.
struct EchoSamples {
  std::vector<double> measured, baseline;
};

// Each key of the measured line is paired with one of the baseline, in
// turns of which goes first, so that both meet the machine in the same
// state and neither always just after the other.
EchoSamples TimeKeyPairs(const std::function<double(char)>& measured, const std::function<double(char)>& baseline) {
  EchoSamples samples;
  for (int i = 0; i < kWarmUpKeys + kEchoKeys; ++i) {
    const char key = KeyNumber(i);
    if (i % 2 == 0) samples.measured.push_back(measured(key));
    samples.baseline.push_back(baseline(key));
    if (i % 2 != 0) samples.measured.push_back(measured(key));
  }
  for (std::vector<double>* micros : {&samples.measured, &samples.baseline})
    micros->erase(micros->begin(), micros->begin() + kWarmUpKeys);
  return samples;
}

// The median and p99 rows of a key-to-echo figure.
void EchoFigureRows(const std::string& figure, const EchoSamples& samples, const std::string& baseline,
                    const char* goal) {
  const EchoFigures figures = FiguresOf(samples.measured, samples.baseline);
  const std::string keys = std::to_string(kEchoKeys);
  Row(("caller key to echo in the name field, median of " + keys + ", " + figure).c_str(),
      Format("%.0f us", Median(samples.measured)), Format("%.0f us ", Median(samples.baseline)) + baseline, "-");
  Row(("caller key to echo in the name field, p99 of " + keys + ", " + figure).c_str(),
      Format("%.0f us", figures.p99) + Format(" (%.2f x)", figures.ratio),
      Format("%.0f us ", figures.baselineP99) + baseline, goal);
}

// The door's keys against the trivial echo program's, each on a line of the
// kind.
void EchoRows(const std::string& when, const testing_support::TempBbs& bbs, LineKind kind) {
  Door door = StartDoor(bbs, nullptr, kind);
  Line echoLine = OpenLineOf(kind);
  const pid_t echo = StartEchoProgram(echoLine);
  NameTyping typing{&door.line};
  const EchoSamples samples = TimeKeyPairs([&](char key) { return TimeNameKey(typing, key); },
                                           [&](char key) { return TimeEcho(echoLine, key); });
  StopDoor(door);
  kill(echo, SIGKILL);
  waitpid(echo, nullptr, 0);
  CloseLine(echoLine);
  EchoFigureRows(std::string("on ") + LineName(kind) + ", " + when, samples,
                 std::string("trivial echo program on ") + LineName(kind), "at most 1.05 x the echo program");
}

void EchoAlone(const testing_support::TempBbs& bbs) {
  for (const LineKind kind : {LineKind::pseudoTerminal, LineKind::socket}) EchoRows("alone", bbs, kind);
}

void EchoAmongIdleDoors(const testing_support::TempBbs& bbs) {
  std::vector<Door> doors = StartDoors(bbs, kIdleDoors);
  for (const LineKind kind : {LineKind::pseudoTerminal, LineKind::socket}) EchoRows("with 1000 idle doors", bbs, kind);
  StopDoors(doors);
}

// ---- A watched door ---------------------------------------------------------------

// skorpad --watch 1 on a terminal of its own, watching the door whose
// console socket is in the directory.
pid_t StartWatcher(const std::string& consoleDirectory, const Line& terminal) {
  const pid_t child = fork();
  if (child != 0) return child;
  setsid();
  const int fd = open(terminal.slavePath.c_str(), O_RDWR);
  if (fd < 0) _exit(127);
  ioctl(fd, TIOCSCTTY, 0);
  for (int std = 0; std <= 2; ++std) dup2(fd, std);
  closefrom(3);
  setenv("DOOR_CONSOLE", consoleDirectory.c_str(), 1);
  setenv("TERM", "xterm-256color", 1);
  execl(SKORPAD_BINARY, SKORPAD_BINARY, "--watch", "1", static_cast<char*>(nullptr));
  _exit(127);
}

// Reads everything the watcher draws until told to stop, as a sysop's
// terminal would.
void DrainUntil(const Line& terminal, const std::atomic<bool>& stop) {
  char buffer[65536];
  while (!stop) {
    pollfd p{terminal.master, POLLIN, 0};
    if (poll(&p, 1, 50) == 1 && read(terminal.master, buffer, sizeof buffer) <= 0) return;
  }
}

// skorpad --watch on a terminal of its own, the terminal read all the while
// by a thread as a sysop's terminal would be.
struct Watcher {
  Line terminal;
  pid_t pid = -1;
  std::atomic<bool> stop = false;
  std::thread drain;
};

void StartWatching(Watcher& w, const std::string& consoleDirectory) {
  w.terminal = OpenConsole();
  w.pid = StartWatcher(consoleDirectory, w.terminal);
  ReadUntil(w.terminal, [](const std::string& bytes) { return bytes.find("of 28") != std::string::npos; });
  w.drain = std::thread([&w] { DrainUntil(w.terminal, w.stop); });
}

void StopWatching(Watcher& w) {
  w.stop = true;
  w.drain.join();
  kill(w.pid, SIGKILL);
  waitpid(w.pid, nullptr, 0);
  CloseLine(w.terminal);
}

// Two doors, each with its console socket; one is watched. The caller's
// keys to the watched door are paired with keys to the other.
void WatchedEchoOn(const testing_support::TempBbs& bbs, LineKind kind) {
  const std::string watchedDirectory = NodeSocketDirectory(bbs, "watched");
  Door watched = StartDoor(bbs, watchedDirectory.c_str(), kind);
  Door unwatched = StartDoor(bbs, NodeSocketDirectory(bbs, "unwatched").c_str(), kind);
  Watcher watcher;
  StartWatching(watcher, watchedDirectory);
  NameTyping watchedTyping{&watched.line}, unwatchedTyping{&unwatched.line};
  const EchoSamples samples = TimeKeyPairs([&](char key) { return TimeNameKey(watchedTyping, key); },
                                           [&](char key) { return TimeNameKey(unwatchedTyping, key); });
  StopWatching(watcher);
  StopDoor(watched);
  StopDoor(unwatched);
  EchoFigureRows(std::string("on ") + LineName(kind) + ", door watched by skorpad --watch", samples,
                 "the same door unwatched, in turns with it", "at most 1.1 x the unwatched door");
}

void WatchedEcho(const testing_support::TempBbs& bbs) {
  for (const LineKind kind : {LineKind::pseudoTerminal, LineKind::socket}) WatchedEchoOn(bbs, kind);
}

// ---- A door that refused peers flood ---------------------------------------------------

constexpr int kFloodingPeers = 4;
constexpr uid_t kPeerUser = 65534;  // nobody

// A peer of another user that connects to the socket again and again and
// sends as much as it can each time, until the door closes on it.
pid_t StartFloodingPeer(const std::string& socketPath) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (setgid(kPeerUser) != 0 || setuid(kPeerUser) != 0) _exit(127);
  // Ends with the bench, however that ends (set after the change of user,
  // which clears it).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) _exit(0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  const std::string flood(65536, 'x');
  signal(SIGPIPE, SIG_IGN);
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      while (send(fd, flood.data(), flood.size(), 0) > 0) {}
    close(fd);
  }
}

// Two doors, each with its console socket, opened by hand to every user;
// four peers of another user flood one of them. The caller's keys to the
// flooded door are paired with keys to the quiet one.
void RefusedFlood(const testing_support::TempBbs& bbs) {
  if (geteuid() != 0) {
    std::fprintf(stderr, "nodes bench: the refused peers run as nobody, which needs root: figure left out\n");
    return;
  }
  const std::string floodedDirectory = NodeSocketDirectory(bbs, "flooded");
  Door flooded = StartDoor(bbs, floodedDirectory.c_str());
  Door quiet = StartDoor(bbs, NodeSocketDirectory(bbs, "quiet").c_str());
  const std::string socketPath = floodedDirectory + "/skorpad-node1.sock";
  for (const std::filesystem::path& path :
       {bbs.Root(), bbs.Root() / "consoles", std::filesystem::path(floodedDirectory)})
    std::filesystem::permissions(path, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  std::filesystem::permissions(socketPath, std::filesystem::perms::all, std::filesystem::perm_options::add);
  std::vector<pid_t> peers(kFloodingPeers);
  for (pid_t& peer : peers) peer = StartFloodingPeer(socketPath);
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  NameTyping floodedTyping{&flooded.line}, quietTyping{&quiet.line};
  const EchoSamples samples = TimeKeyPairs([&](char key) { return TimeNameKey(floodedTyping, key); },
                                           [&](char key) { return TimeNameKey(quietTyping, key); });
  for (const pid_t peer : peers) kill(peer, SIGKILL);
  for (const pid_t peer : peers) waitpid(peer, nullptr, 0);
  StopDoor(flooded);
  StopDoor(quiet);
  EchoFigureRows("door flooded by 4 refused peers of another user", samples,
                 "the same door unflooded, in turns with it", "at most 2 x the quiet door");
}

// ---- A paste into the chat ------------------------------------------------------------

constexpr std::size_t kPasteBytes = 1u << 20;
constexpr std::size_t kConsolePasteBytes = 256u << 10;
constexpr int kPasteRounds = 3;

// A 4 KiB echo program: what it reads, it writes back.
pid_t StartBlockEchoProgram(const Line& line) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int fd = ProgramEnd(line);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    if (write(fd, buffer, static_cast<std::size_t>(n)) != n) break;
  _exit(0);
}

// Seconds from the first byte of the paste written until the end of its
// echo has been read back, the paste written meanwhile by a thread of its
// own; and the processor time the program on the line took for it.
struct PasteCost {
  double seconds = 0;
  double cpuSeconds = 0;
};

PasteCost TimePaste(Line& line, pid_t program, const std::string& paste) {
  line.received.clear();
  const RunAccount before = AccountOf(program);
  const Clock::time_point start = Clock::now();
  std::thread writer([&] { WriteAll(line.master, paste); });
  const std::string end = paste.substr(paste.size() - 8);
  while (!line.received.ends_with(end))
    if (!ReadSome(line, kAnswerTimeoutMs)) Fail("the paste's echo stopped on " + line.slavePath);
  const double seconds = Seconds(Clock::now() - start);
  writer.join();
  return {seconds, static_cast<double>(AccountOf(program).ns - before.ns) / 1e9};
}

std::string PasteOf(std::size_t bytes) {
  std::string paste;
  for (std::size_t i = 0; paste.size() < bytes - 8; ++i) paste.push_back(static_cast<char>('a' + i % 26));
  return paste + "#pasted#";
}

// Rounds of the paste into the door and into the 4 KiB echo program, taken
// in turns; one row of their medians.
void PasteRow(const std::string& figure, Door& door, const std::string& paste, const char* goal) {
  Line echoLine = OpenLine();
  const pid_t echo = StartBlockEchoProgram(echoLine);
  std::vector<double> doorSeconds, doorCpu, echoSeconds, echoCpu;
  for (int round = 0; round < kPasteRounds; ++round) {
    const PasteCost doorCost = TimePaste(door.line, door.pid, paste);
    const PasteCost echoCost = TimePaste(echoLine, echo, paste);
    doorSeconds.push_back(doorCost.seconds);
    doorCpu.push_back(doorCost.cpuSeconds);
    echoSeconds.push_back(echoCost.seconds);
    echoCpu.push_back(echoCost.cpuSeconds);
  }
  kill(echo, SIGKILL);
  waitpid(echo, nullptr, 0);
  CloseLine(echoLine);
  const double pasted = Median(doorSeconds), base = Median(echoSeconds);
  Row(("a paste of " + std::to_string(paste.size() / 1024) + " KiB into the chat, " + figure +
       ", until its echo is back, median of " + std::to_string(kPasteRounds))
          .c_str(),
      Format("%.1f ms", pasted * 1e3) + Format(" (%.1f x), ", pasted / base) +
          Format("%.1f ms processor time", Median(doorCpu) * 1e3),
      Format("%.1f ms 4 KiB echo program, ", base * 1e3) +
          Format("%.1f ms processor time, in turns", Median(echoCpu) * 1e3),
      goal);
}

bool ChatOpened(const std::string& bytes) { return bytes.find("nitiated") != std::string::npos; }

// Alt-C as a terminal sends it: ESC and the letter at once.
const std::string kAltC =
    "\x1b"
    "c";

// A headless door with its console socket: the chat opened by a watcher's
// Alt-C, the paste taken while the watcher watches, then once it has left.
void HeadlessPaste(const testing_support::TempBbs& bbs) {
  const std::string directory = NodeSocketDirectory(bbs, "paste");
  Door door = StartDoor(bbs, directory.c_str());
  Watcher watcher;
  StartWatching(watcher, directory);
  WriteAll(watcher.terminal.master, kAltC);
  ReadUntil(door.line, ChatOpened);
  const std::string paste = PasteOf(kPasteBytes);
  PasteRow("headless, watched by skorpad --watch", door, paste, "at most 3 x the echo program");
  StopWatching(watcher);
  PasteRow("headless, nobody watching", door, paste, "-");
  StopDoor(door);
}

// A door with the sysop's terminal on a pseudo-terminal that a thread reads
// all the while, the chat opened with Alt-C there.
void ConsolePaste(const testing_support::TempBbs& bbs) {
  Line console = OpenConsole();
  Door door = StartDoorWithConsole(bbs, console);
  WriteAll(console.master, kAltC);
  ReadUntil(door.line, ChatOpened);
  std::atomic<bool> stop = false;
  std::thread drain([&] { DrainUntil(console, stop); });
  PasteRow("sysop's terminal on a pseudo-terminal", door, PasteOf(kConsolePasteBytes), "at most 8 x the echo program");
  stop = true;
  drain.join();
  StopDoor(door);
  CloseLine(console);
}

void ChatPaste(const testing_support::TempBbs& bbs) {
  HeadlessPaste(bbs);
  ConsolePaste(bbs);
}

// ---- Door output through the built program ------------------------------------------

constexpr std::size_t kOutputBytes = 1u << 20;
constexpr int kOutputRounds = 5;

// Reads until the line has been quiet for the given time.
void ReadUntilQuiet(Line& line, int quietMs) {
  while (ReadSome(line, quietMs)) {}
}

// A program that, for each byte it reads, writes the block in one write()
// call.
pid_t StartBlockWriter(const Line& line, const std::string& block) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int fd = ProgramEnd(line);
  char ch;
  while (read(fd, &ch, 1) == 1)
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
  _exit(0);
}

// Seconds from the trigger written until the line has brought the bytes
// expected.
double TimeOutput(Line& line, const std::string& trigger, std::size_t expected) {
  line.received.clear();
  const Clock::time_point start = Clock::now();
  WriteAll(line.master, trigger);
  while (line.received.size() < expected)
    if (!ReadSome(line, kAnswerTimeoutMs)) Fail("the output stopped on " + line.slavePath);
  return Seconds(Clock::now() - start);
}

// The caller asks for the screen again with Ctrl-L, as many times at once
// as makes 1 MiB of redraws; the door runs with the sysop's terminal (read
// by a thread) and the status bar. Against a program that writes the same
// bytes in one write() call on a pseudo-terminal of its own, in turns.
void DoorOutput(const testing_support::TempBbs& bbs) {
  Line console = OpenConsole();
  Door door = StartDoorWithConsole(bbs, console);
  std::atomic<bool> stop = false;
  std::thread drain([&] { DrainUntil(console, stop); });
  door.line.received.clear();
  WriteAll(door.line.master, "\x0c");
  ReadUntilQuiet(door.line, 200);
  const std::size_t redraw = door.line.received.size();
  if (redraw == 0) Fail("no redraw for Ctrl-L");
  const std::size_t redraws = (kOutputBytes + redraw - 1) / redraw;
  const std::string trigger(redraws, '\x0c');
  Line writerLine = OpenLine();
  const pid_t writer = StartBlockWriter(writerLine, std::string(redraws * redraw, 'x'));
  std::vector<double> doorSeconds, writeSeconds;
  for (int round = 0; round < kOutputRounds; ++round) {
    doorSeconds.push_back(TimeOutput(door.line, trigger, redraws * redraw));
    writeSeconds.push_back(TimeOutput(writerLine, "w", redraws * redraw));
  }
  stop = true;
  drain.join();
  StopDoor(door);
  CloseLine(console);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  CloseLine(writerLine);
  const double output = Median(doorSeconds), once = Median(writeSeconds);
  Row(("door output of " + std::to_string(redraws * redraw / 1024) + " KiB through the built program (" +
       std::to_string(redraws) + " screens redrawn for Ctrl-L), sysop's terminal and status bar on, median of " +
       std::to_string(kOutputRounds))
          .c_str(),
      Format("%.2f ms", output * 1e3) + Format(" (%.1f x one write)", output / once),
      Format("%.2f ms", once * 1e3) + " one write() of the same bytes on a pseudo-terminal, in turns",
      "at most 5 x one write");
}

// ---- System calls per key and per step ------------------------------------------------

// cat on the line (standard input and output), under strace: the echo
// program whose calls a key is compared with.
pid_t StartTracedCat(const Line& line, const std::string& trace) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int fd = ProgramEnd(line);
  dup2(fd, STDIN_FILENO);
  dup2(fd, STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);  // its complaint about the line's end stays out of the table
  dup2(null, STDERR_FILENO);
  ExecTraced(trace, "/bin/cat");
}

void TypeAndAwait(Line& line, char key, const std::function<bool(const std::string&)>& answered) {
  line.received.clear();
  WriteAll(line.master, std::string(1, key));
  ReadUntil(line, answered);
}

std::string ReadTrace(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

double CallsIn(const std::string& tracePath, const std::string& marks) {
  const std::optional<double> calls = testing_support::CallsPerMark(ReadTrace(tracePath), marks);
  if (!calls) Fail("the trace " + tracePath + " does not hold the reads of " + marks);
  return *calls;
}

constexpr char kTracedLetters[] = "bcdefghijklmnopqrstu";
constexpr char kTracedSteps[] = "]]]]]]]]]][[[[[[[[[[";

// A headless door under strace: letters typed into the name field and steps
// through the file, each once the answer to the one before is back, as a
// caller types; beside cat under strace on a line of the same kind, the
// same letters.
void CallsOn(const testing_support::TempBbs& bbs, LineKind kind) {
  const std::string doorTrace = (bbs.Root() / "door.trace").string(), catTrace = (bbs.Root() / "cat.trace").string();
  Door door;
  door.line = OpenLineOf(kind);
  door.pid = Spawn(bbs.Root(), door.line, nullptr, "", &doorTrace);
  ReadUntil(door.line, AtCommandPrompt);
  OpenNameField(door.line);
  const auto echoed = [](const std::string& bytes) { return !bytes.empty(); };
  for (const char letter : std::string(kTracedLetters)) TypeAndAwait(door.line, letter, echoed);
  StoreName(door.line);
  for (const char step : std::string(kTracedSteps)) TypeAndAwait(door.line, step, AtCommandPrompt);
  Line catLine = OpenLineOf(kind);
  const pid_t cat = StartTracedCat(catLine, catTrace);
  for (const char letter : std::string(kTracedLetters)) TypeAndAwait(catLine, letter, echoed);
  WriteAll(door.line.master, "\x1b");  // the caller quits
  waitpid(door.pid, nullptr, 0);
  CloseLine(door.line);
  CloseLine(catLine);
  waitpid(cat, nullptr, 0);
  Row((std::string("system calls per key while the door waits, headless, on ") + LineName(kind)).c_str(),
      Format("%.2f", CallsIn(doorTrace, kTracedLetters)),
      Format("%.2f cat on the same kind of line", CallsIn(catTrace, kTracedLetters)), "at most 3");
  Row((std::string("system calls per step with ] and [, headless, on ") + LineName(kind)).c_str(),
      Format("%.2f", CallsIn(doorTrace, kTracedSteps)), "3 for a loop of read, pread and write (by construction)",
      "at most 5");
}

void SystemCalls(const testing_support::TempBbs& bbs) {
  for (const LineKind kind : {LineKind::pseudoTerminal, LineKind::socket}) CallsOn(bbs, kind);
}

// ---- Memory ---------------------------------------------------------------------------

struct Memory {
  long peakRssKb = 0;
  long pssKb = 0;
};

long FieldKb(const std::string& path, const std::string& field) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(field)) continue;
    std::istringstream value(line.substr(field.size()));
    long kb = 0;
    value >> kb;
    return kb;
  }
  Fail("no " + field + " in " + path);
}

Memory MemoryOf(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  return {FieldKb(proc + "/status", "VmHWM:"), FieldKb(proc + "/smaps_rollup", "Pss:")};
}

// One door with the sysop's terminal on a pseudo-terminal, at the command
// prompt.
Memory DoorMemory(const testing_support::TempBbs& bbs) {
  Line console = OpenConsole();
  Door door = StartDoorWithConsole(bbs, console);
  ReadSome(console, 100);
  const Memory memory = MemoryOf(door.pid);
  StopDoor(door);
  CloseLine(console);
  return memory;
}

// The minimal ncurses program, on a pseudo-terminal, once it has drawn.
Memory CursesMemory() {
  Line console = OpenConsole();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int terminal = open(console.slavePath.c_str(), O_RDWR);
    ioctl(terminal, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(terminal, fd);
    closefrom(3);
    setenv("TERM", "xterm-256color", 1);
    execl(SKORPAD_MINIMAL_CURSES, SKORPAD_MINIMAL_CURSES, static_cast<char*>(nullptr));
    _exit(127);
  }
  ReadUntil(console, [](const std::string& bytes) { return bytes.find("ready") != std::string::npos; });
  ReadSome(console, 100);
  const Memory memory = MemoryOf(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  CloseLine(console);
  return memory;
}

void PeakMemory(const testing_support::TempBbs& bbs) {
  const Memory door = DoorMemory(bbs);
  const Memory curses = CursesMemory();
  Row("memory of one door at the command prompt, sysop's terminal on a pseudo-terminal",
      Format("peak RSS %.0f kB", static_cast<double>(door.peakRssKb)) +
          Format(", PSS %.0f kB", static_cast<double>(door.pssKb)),
      Format("minimal ncurses program: peak RSS %.0f kB", static_cast<double>(curses.peakRssKb)) +
          Format(", PSS %.0f kB", static_cast<double>(curses.pssKb)),
      "-");
}

// The figures by name: all of them in this order, or those named on the
// command line (for a run of one figure while working on it).
struct Figure {
  const char* name;
  void (*run)(const testing_support::TempBbs&);
};

constexpr Figure kFigures[] = {{"idle", IdleNodes},      {"idle-group", IdleNodesInGroupSetUp},
                               {"echo", EchoAlone},      {"echo-busy", EchoAmongIdleDoors},
                               {"watched", WatchedEcho}, {"refused", RefusedFlood},
                               {"paste", ChatPaste},     {"output", DoorOutput},
                               {"calls", SystemCalls},   {"memory", PeakMemory}};

bool Chosen(const char* name, int argc, char** argv) {
  if (argc < 2) return true;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == name) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  RaiseDescriptorLimit();
  testing_support::TempBbs bbs;
  if (!bbs.Ready()) Fail("no temporary BBS");
  bbs.WriteDoorSys(testing_support::kCallerDoorSys);
  for (const Figure& figure : kFigures)
    if (Chosen(figure.name, argc, argv)) figure.run(bbs);
  return 0;
}
