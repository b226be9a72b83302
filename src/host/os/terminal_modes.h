#pragma once
// The modes of one terminal as the program found it: saved once, set raw
// while the program runs, put back at the end. Restoring uses only
// async-signal-safe calls, so the fatal-signal path may do it too.
//
// Every guard that holds a terminal is also noted in a small table of plain
// data, so that the ends which run no owner's code (a fatal signal, an
// uncaught exception) can put every terminal back. A terminal that a guard
// already holds (the sysop's terminal handed over as the caller's line too)
// is saved by the next guard as the program found it, not as the first one
// made it, so that either restore leaves it as it was.
#include <sys/types.h>
#include <termios.h>

namespace host::os {

// Raw: every byte reaches the program at once, nothing is echoed, no line
// discipline, output untranslated, 8 bits; a read returns what has come.
void MakeRaw(termios& modes);

class TerminalModesGuard {
 public:
  TerminalModesGuard() = default;
  TerminalModesGuard(const TerminalModesGuard&) = delete;
  TerminalModesGuard& operator=(const TerminalModesGuard&) = delete;
  TerminalModesGuard(TerminalModesGuard&& other) noexcept;
  TerminalModesGuard& operator=(TerminalModesGuard&& other) noexcept;
  // Puts the modes back, unless restored or released before.
  ~TerminalModesGuard();

  // Saves the modes of fd; false when it is no terminal.
  bool Save(int fd);
  // The terminal raw, from the saved modes; false when it refuses.
  bool SetRaw() const;
  // The saved modes back on the terminal; safe in a signal handler.
  void Restore() const;
  // Restores, then forgets the terminal.
  void RestoreAndRelease();

  bool Saved() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Restoring the saved modes never hangs the line up (HUPCL off).
  void KeepHangUpOnCloseOff();

 private:
  void Hold(dev_t device);
  void LetGo();

  int fd_ = -1;
  int held_ = -1;  // the guard's entry in the table of held terminals
  termios modes_{};
};

// Puts the saved modes of every held terminal back, the last saved first;
// async-signal-safe.
void RestoreEveryTerminal();
// How many terminals guards hold now (tests).
int HeldTerminalCount();

}  // namespace host::os
