/*
 * Runs a program as the leader of a new session on the slave side of a pseudo-terminal and drives
 * it through the non-blocking master side. The constructor prepares every string and descriptor
 * list, then forks; the child only rearranges descriptors and signals before it execs. Reading
 * goes through ReadOnce, which appends to one growing buffer, and the waiting methods loop over it
 * until a deadline. Once the child is reaped, reaped_ keeps later calls from signalling or waiting
 * for a pid that may have been given to another process.
 */
#include "support/pty_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/timeouts.h"

extern char** environ;

namespace testing_support {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Parked copies get the lowest free descriptors from here up, so the program's numbers in
// inheritedFds must stay below this, or one move could overwrite another's parked source.
constexpr int kParkingFd = 200;

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Merges by the name before "=". With extra {"TERM=dumb"}, added holds the default TERM first and
// TERM=dumb second; the second overrides the first, and an inherited TERM is dropped, so the child
// sees one TERM.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> added = {"TERM=xterm-256color"};
  added.insert(added.end(), extra.begin(), extra.end());
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& a : added) replaced = replaced || NameOf(a) == NameOf(entry);
    if (!replaced) result.push_back(entry);
  }
  // A later entry of the same name wins.
  for (std::size_t i = 0; i < added.size(); ++i) {
    bool overridden = false;
    for (std::size_t k = i + 1; k < added.size(); ++k) overridden = overridden || NameOf(added[k]) == NameOf(added[i]);
    if (!overridden) result.push_back(added[i]);
  }
  return result;
}

// The pointers lead into the strings themselves, so the vector must outlive them unchanged. execve
// needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The cast drops fractions, so less than one whole millisecond left already counts as time up.
int MillisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// What the child does with the descriptors it inherits, prepared before the
// fork so that the child allocates nothing.
struct FdPlan {
  std::vector<std::pair<int, int>> moves;  // {number in the program, descriptor here}
  std::vector<int> parked;                 // the sources moved out of the way, filled in by the child
  std::vector<int> keep;                   // the program's numbers, ascending
};

FdPlan PlanFds(const PtyOptions& options) {
  FdPlan plan;
  plan.moves = options.inheritedFds;
  // Sized here because the child fills it by index and must not allocate.
  plan.parked.assign(plan.moves.size(), -1);
  for (const auto& move : plan.moves) plan.keep.push_back(move.first);
  // CloseOthers walks the gaps upwards and relies on this order.
  std::sort(plan.keep.begin(), plan.keep.end());
  return plan;
}

// Closes every descriptor from 3 up that the program is not to inherit.
void CloseOthers(const std::vector<int>& keep) {
  // With keep {5, 7} this closes 3 to 4, then 6, then everything from 8 up.
  unsigned from = 3;
  for (int fd : keep) {
    const auto kept = static_cast<unsigned>(fd);
    // Passes over 0 to 2 and repeated numbers, which would otherwise move the start backwards.
    if (kept < from) continue;
    if (kept > from) close_range(from, kept - 1, 0);
    from = kept + 1;
  }
  close_range(from, ~0U, 0);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(const char* slaveName, const PtyOptions& options, FdPlan& plan, char** argv, char** envp) {
  // A new session has no controlling terminal yet, which lets TIOCSCTTY below take the slave.
  setsid();
  const int slave = open(slaveName, O_RDWR);
  if (slave < 0) _exit(126);
  ioctl(slave, TIOCSCTTY, 0);
  // Inherited descriptors are parked high first, so that none overwrites another.
  for (std::size_t i = 0; i < plan.moves.size(); ++i) plan.parked[i] = fcntl(plan.moves[i].second, F_DUPFD, kParkingFd);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  // Comes after the terminal has taken 0 to 2, so a move to one of those numbers replaces the
  // terminal there. The copies made by dup2 have no close-on-exec flag and survive the exec;
  // CloseOthers then removes the parked ones.
  for (std::size_t i = 0; i < plan.moves.size(); ++i) dup2(plan.parked[i], plan.moves[i].first);
  CloseOthers(plan.keep);
  // A blocked mask and ignored signals both outlast an exec, so without these resets the program
  // would start with the test runner's.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH}) signal(s, SIG_DFL);
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

PtyProcess::PtyProcess(const PtyOptions& options) {
  // Each early return leaves pid_ at -1, so Started() is false and Wait returns at once.
  if (options.argv.empty()) return;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  char slaveName[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, slaveName, sizeof slaveName) != 0) return;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // Set before the fork, so the program finds the right size from its first query.
  ioctl(master_, TIOCSWINSZ, &size);
  // ReadOnce drains until EAGAIN and Write watches its deadline; a blocking descriptor could hold
  // either one forever.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = ChildEnvironment(options.environment);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  FdPlan plan = PlanFds(options);
  pid_ = fork();
  if (pid_ == 0) RunChild(slaveName, options, plan, argv.data(), envp.data());
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProcess::Write(std::string_view bytes) {
  std::size_t done = 0;
  // Moves on with every accepted chunk, so it limits the time without progress, not the whole
  // write.
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (done < bytes.size() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = SteadyClock::now() + std::chrono::milliseconds(kTimeoutMs);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (SteadyClock::now() >= deadline) {
        ADD_FAILURE() << "the program took no input for " << kTimeoutMs << " ms: " << done << " of " << bytes.size()
                      << " bytes typed";
        return;
      }
      ReadOnce(10);  // the program may be waiting for us to read before it reads
    } else {
      return;
    }
  }
}

std::string PtyProcess::TakeNewOutput() {
  // Only the mark moves; output_ keeps everything, so ReadUntilText can still match text already
  // taken.
  std::string fresh = output_.substr(taken_);
  taken_ = output_.size();
  return fresh;
}

void PtyProcess::ReadOnce(int timeoutMs) {
  if (master_ < 0 || masterEnded_) {
    // Sleeps instead of returning at once, so that callers looping until a deadline don't spin
    // once the terminal is gone.
    if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
    return;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  for (;;) {
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EIO: every holder of the program's side has closed it.
    if (n == 0 || (n < 0 && errno != EAGAIN)) masterEnded_ = true;
    return;
  }
}

bool PtyProcess::ReadUntil(const std::function<bool(const std::string&)>& done, int timeoutMs) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Tested before the time, so output already held can satisfy it even with a timeout of 0.
    if (done(output_)) return true;
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return false;
    // Short slices, because the condition may change without new output: Wait's asks whether the
    // process has ended.
    ReadOnce(left < 20 ? left : 20);
  }
}

bool PtyProcess::ReadUntilText(std::string_view text, int timeoutMs) {
  return ReadUntil([text](const std::string& output) { return output.find(text) != std::string::npos; }, timeoutMs);
}

void PtyProcess::ReadFor(int milliseconds) {
  ReadUntil([](const std::string&) { return false; }, milliseconds);
}

bool PtyProcess::Ended() {
  if (pid_ <= 0 || reaped_) return reaped_;
  int status = 0;
  // WNOHANG returns 0 while the program still runs.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  end_.ended = true;
  if (WIFEXITED(status)) end_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
  ReadOnce(0);  // what the program wrote last
  return true;
}

ProcessEnd PtyProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return end_;
  if (!ReadUntil([this](const std::string&) { return Ended(); }, timeoutMs)) {
    // end_ is left untouched, so a killed program reports ended false and exit code -1, not
    // SIGKILL.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  return end_;
}

void PtyProcess::Signal(int signal) {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

void PtyProcess::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

termios PtyProcess::Modes() const {
  termios modes{};
  // On Linux a query on the master side answers with the slave's modes; if it fails, the zeroed
  // struct is returned.
  tcgetattr(master_, &modes);
  return modes;
}

void PtyProcess::CloseTerminal() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  // Makes ReadOnce sleep out its time instead of polling, so Wait still works after the hang-up.
  masterEnded_ = true;
}

void ExpectEndedBySignal(const ProcessEnd& end, int signal) {
  // Leaves only this function on failure; the calling test goes on.
  ASSERT_TRUE(end.ended);
#ifdef SKORPAD_SANITIZE
  EXPECT_TRUE(end.signal == signal || (end.signal == 0 && end.exitCode != 0)) << end.signal << " " << end.exitCode;
#else
  EXPECT_EQ(end.signal, signal);
#endif
}

termios NewTerminalModes() {
  int master = -1, slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) tcgetattr(slave, &modes);
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
  return modes;
}

void ExpectModes(const termios& found, const termios& expected, const char* terminal) {
  // Adds the terminal's name to each failure below, as a test may compare several.
  SCOPED_TRACE(terminal);
  EXPECT_EQ(found.c_iflag, expected.c_iflag);
  EXPECT_EQ(found.c_oflag, expected.c_oflag);
  EXPECT_EQ(found.c_lflag, expected.c_lflag);
  EXPECT_EQ(found.c_cflag, expected.c_cflag);
}

}  // namespace testing_support
