#pragma once
// What the parts of the local console share inside the host layer: whether
// it is interactive, whether the sysop's terminal can still be used, its
// descriptors, and whole writes to it.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/os/output_queue.h"
#include "host/sysop/keyboard.h"
#include "pc/screen.h"

namespace host::sysop {

// Whether StartSysopTerminal has decided between interactive and headless, and
// the decision, made once.
bool SysopModeDecided();
void DecideSysopMode(bool interactive);

// True when standard input and standard output are both terminals: the
// emulated screen is drawn there and the keyboard is read from there. False
// until StartSysopTerminal has decided.
bool Interactive();
// Decided, and not interactive.
bool Headless();

// Interactive, and the terminal has neither gone away nor been shut down.
bool TerminalUsable();

// Reading or writing the terminal failed (EOF, EIO, hang-up): from now on
// nothing is drawn and no local keys are read.
void TerminalLost();
bool TerminalGone();

// The console has been shut down at the end of the program.
void ShutTerminalDown();
bool TerminalShutDown();

// The size of a terminal in cells; the PC screen's where it cannot be read.
struct WindowSize {
  int rows = pc::kScreenRows;
  int columns = pc::kScreenColumns;
};
WindowSize TerminalWindowSize(int fd);

// Descriptor of the sysop's terminal for keys (standard input).
inline constexpr int kTerminalInputFd = 0;
// Descriptor the renderer draws on (standard output).
inline constexpr int kTerminalOutputFd = 1;

// The terminal's own non-blocking description for output (standard output
// itself, made non-blocking, where the terminal cannot be opened again), and
// its end; TerminalOutputFd is the descriptor drawn on.
void OpenTerminalOutput();
void CloseTerminalOutput();
// Standard output's own flags put back where it had to be made non-blocking;
// safe in a signal handler.
void RestoreSharedOutputFlags();
int TerminalOutputFd();

// Writes bytes to the terminal after what still waits, as far as it takes
// them now, counting the write calls when asked; false when the terminal
// failed. FlushTerminal writes what waits.
bool WriteTerminal(const std::string& bytes, int* writeCalls);
bool FlushTerminal(int* writeCalls);
// Output waits for the terminal to take it.
bool TerminalOutputWaiting();
// The descriptor while output waits and the terminal is usable, for the idle
// wait; -1 otherwise.
int TerminalOutputDescriptor();
// At the end: what waits, for as long as the terminal keeps taking some.
void FlushTerminalBeforeExit();

// What the node's socket adds to the terminal, registered when it opens: its
// watchers are sent the screen wherever it is drawn, and the end line at the
// exit.
struct WatcherHooks {
  void (*publish)() = nullptr;
  void (*end)(const std::string& line) = nullptr;
};
void RegisterWatcherHooks(const WatcherHooks& hooks);

// The sysop room's state: the mode, the terminal's condition and output,
// the reports, the bell and the speaker.
enum class SysopMode : std::uint8_t { undecided, headless, interactive };
struct SysopState {
  SysopMode mode = SysopMode::undecided;
  bool terminalGone = false;
  bool shutDown = false;
  // The terminal is written through an open file description of its own,
  // non-blocking, so that a terminal that takes nothing (Scroll Lock, a
  // frozen session) never stops the door, and the flags of the description
  // shared with the shell stay as they are. What it has not taken yet waits
  // in unsent.
  int outputFd = kTerminalOutputFd;
  int sharedOutputFlags = -1;  // standard output's flags, when it had to be made non-blocking itself
  os::OutputQueue unsent;
  std::string* reportSink = nullptr;  // tests: every report as text
  bool reportLineOpen = false;        // a headless report wrote text after its last line end
  bool reportsToError = false;        // a script's command: reports on standard error
  // A draw was skipped while the terminal took nothing: once it takes
  // output again the whole screen is drawn anew.
  bool redrawWhenDrained = false;
  bool bellPending = false;
  bool virtualConsole = false;  // a Linux virtual console, whose speaker plays tones
  bool toneSounding = false;
  bool titleSaved = false;  // the terminal's own title waits on its title stack
  WatcherHooks watcherHooks;
  KeyboardState keys;
};
SysopState& Sysop();
// Back to the start state: undecided, the terminal's own output description
// closed, nothing waiting.
void ResetSysopState();

}  // namespace host::sysop
