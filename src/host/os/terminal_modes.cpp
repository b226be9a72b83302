/*
 * Keeps a terminal's modes in a guard and mirrors them in the table Os().heldTerminals, which
 * RestoreEveryTerminal walks without needing any guard. Save reads the modes, or copies them from
 * an entry on the same device, and then takes a free entry; LetGo frees it by setting its fd to
 * -1. SetRaw and Restore work from the guard's own copy.
 */
#include "host/os/terminal_modes.h"

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <utility>

#include "host/os/os_state.h"

namespace host::os {

namespace {

dev_t DeviceOf(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? info.st_rdev : 0;
}

// The entry of a terminal on the same device, -1 when none holds it.
int HeldEntryOf(dev_t device) {
  for (int i = 0; i < kHeldTerminals; ++i)
    if (Os().heldTerminals[i].fd >= 0 && Os().heldTerminals[i].device == device) return i;
  return -1;
}

int FreeEntry() {
  for (int i = 0; i < kHeldTerminals; ++i)
    if (Os().heldTerminals[i].fd < 0) return i;
  return -1;
}

}  // namespace

void MakeRaw(termios& modes) {
  cfmakeraw(&modes);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

TerminalModesGuard::TerminalModesGuard(TerminalModesGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), held_(std::exchange(other.held_, -1)), modes_(other.modes_) {}

TerminalModesGuard& TerminalModesGuard::operator=(TerminalModesGuard&& other) noexcept {
  if (this != &other) {
    RestoreAndRelease();
    fd_ = std::exchange(other.fd_, -1);
    held_ = std::exchange(other.held_, -1);
    modes_ = other.modes_;
  }
  return *this;
}

TerminalModesGuard::~TerminalModesGuard() {
  // Restored before the entry is freed, so a fatal signal in between still finds the terminal in
  // the table.
  Restore();
  LetGo();
}

bool TerminalModesGuard::Save(int fd) {
  LetGo();
  if (tcgetattr(fd, &modes_) != 0) return false;
  const dev_t device = DeviceOf(fd);
  if (const int earlier = HeldEntryOf(device); earlier >= 0) modes_ = Os().heldTerminals[earlier].modes;
  fd_ = fd;
  Hold(device);
  return true;
}

void TerminalModesGuard::KeepHangUpOnCloseOff() {
  modes_.c_cflag &= ~HUPCL;
  // Both copies must agree, or RestoreEveryTerminal would bring HUPCL back.
  if (held_ >= 0) Os().heldTerminals[held_].modes = modes_;
}

void TerminalModesGuard::Hold(dev_t device) {
  held_ = FreeEntry();
  // With all 8 entries taken, the guard still restores its terminal itself, but
  // RestoreEveryTerminal does not know of it.
  if (held_ < 0) return;
  Os().heldTerminals[held_].savedAs = ++Os().terminalSaves;
  Os().heldTerminals[held_].device = device;
  Os().heldTerminals[held_].modes = modes_;
  // Keeps the compiler from moving the store to fd ahead of the others; a handler that sees fd set
  // then finds the entry complete.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Os().heldTerminals[held_].fd = fd_;
}

void TerminalModesGuard::LetGo() {
  if (held_ >= 0) Os().heldTerminals[held_].fd = -1;
  held_ = -1;
}

bool TerminalModesGuard::SetRaw() const {
  termios raw = modes_;
  MakeRaw(raw);
  return fd_ >= 0 && tcsetattr(fd_, TCSANOW, &raw) == 0;
}

void TerminalModesGuard::Restore() const {
  if (fd_ >= 0) tcsetattr(fd_, TCSANOW, &modes_);
}

void TerminalModesGuard::RestoreAndRelease() {
  Restore();
  LetGo();
  fd_ = -1;
}

namespace {

// The Os().heldTerminals terminal saved last before the save numbered below, -1 when none
// is.
int SavedLastBefore(unsigned below) {
  int found = -1;
  for (int i = 0; i < kHeldTerminals; ++i)
    if (Os().heldTerminals[i].fd >= 0 && Os().heldTerminals[i].savedAs < below &&
        (found < 0 || Os().heldTerminals[i].savedAs > Os().heldTerminals[found].savedAs))
      found = i;
  return found;
}

}  // namespace

void RestoreEveryTerminal() {
  // Each step looks for the highest savedAs below the last one, so saves 1, 3 and 2 are restored
  // as 3, 2, 1 without sorting or allocating, which a signal handler could not do.
  for (int i = SavedLastBefore(~0u); i >= 0; i = SavedLastBefore(Os().heldTerminals[i].savedAs)) {
    const int fd = Os().heldTerminals[i].fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &Os().heldTerminals[i].modes);
  }
}

int HeldTerminalCount() {
  int count = 0;
  for (const HeldTerminal& terminal : Os().heldTerminals) count += terminal.fd >= 0 ? 1 : 0;
  return count;
}

}  // namespace host::os
