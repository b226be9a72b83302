#pragma once
// A program run on a pseudo-terminal, for end-to-end tests: the test holds
// the terminal's master side, writes keys into it and reads everything the
// program draws.
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct PtyOptions {
  // argv[0] is the program's path.
  std::vector<std::string> argv;
  int rows = 25;
  int columns = 80;
  // "NAME=value" entries added to this process's environment (replacing a
  // variable of the same name). TERM is xterm-256color unless given here.
  std::vector<std::string> environment;
  // Descriptors the program inherits: {number in the program, descriptor
  // here}. Every other descriptor above 2 is closed in the program.
  std::vector<std::pair<int, int>> inheritedFds;
  // Empty: the test's own working directory.
  std::string workingDirectory;
};

// How the program ended: its exit code, or the signal that killed it.
struct ProcessEnd {
  bool ended = false;  // false: still running when the wait gave up
  int exitCode = -1;
  int signal = 0;
};

// The run ended by the signal itself (its default action), or, under the
// sanitizers, by theirs: a report and a failing exit code.
void ExpectEndedBySignal(const ProcessEnd& end, int signal);

// The modes a terminal has before anybody changes them: a new one's.
termios NewTerminalModes();
// The modes found are the ones expected, in what `stty -a` shows of them:
// the four flag words.
void ExpectModes(const termios& found, const termios& expected, const char* terminal);

class PtyProcess {
 public:
  explicit PtyProcess(const PtyOptions& options);
  ~PtyProcess();  // kills the program if it still runs
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  int MasterFd() const { return master_; }

  // Types bytes at the program's terminal, reading its output meanwhile; a
  // program that takes none of them for the hang check's time fails the
  // test at once instead of holding it.
  void Write(std::string_view bytes);

  // Everything the program has written to its terminal so far.
  const std::string& Output() const { return output_; }
  // Output since the last call of TakeNewOutput.
  std::string TakeNewOutput();

  // Reads output until done(Output()) holds or the time is up; whether done.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, int timeoutMs);
  // Reads output until text appears in it (anywhere) or the time is up.
  bool ReadUntilText(std::string_view text, int timeoutMs);
  // Reads whatever arrives during the given time.
  void ReadFor(int milliseconds);

  // Whether the program has ended (it is reaped then, and its last output
  // read); never waits.
  bool Ended();
  // Waits for the program to end, reading its output meanwhile; kills it
  // when the time is up (ended stays false then).
  ProcessEnd Wait(int timeoutMs);

  void Signal(int signal);
  // Changes the terminal's size; the program receives SIGWINCH.
  void Resize(int rows, int columns);
  // The terminal's modes as the program has set them.
  termios Modes() const;
  // Hangs the terminal up: the master side is closed.
  void CloseTerminal();

 private:
  // One poll and read of the master side, waiting at most timeoutMs.
  void ReadOnce(int timeoutMs);

  pid_t pid_ = -1;
  int master_ = -1;
  bool masterEnded_ = false;
  bool reaped_ = false;
  ProcessEnd end_;
  std::string output_;
  std::size_t taken_ = 0;
};

}  // namespace testing_support
