#pragma once
// The modes of one terminal as the program found it: saved once, set raw
// while the program runs, put back at the end. Restoring uses only
// async-signal-safe calls, so the fatal-signal path may do it too.
#include <termios.h>

namespace host {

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
  // The modes that Restore puts back, to be amended before it does.
  termios& SavedModes() { return modes_; }

 private:
  int fd_ = -1;
  termios modes_{};
};

}  // namespace host
