#include "host/os/terminal_modes.h"

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <utility>

namespace host::os {

namespace {

// One held terminal as a signal handler may read it: fd is set last and
// cleared first.
struct HeldTerminal {
  volatile std::sig_atomic_t fd = -1;
  unsigned savedAs = 0;  // the how-manieth save it was
  dev_t device = 0;
  termios modes{};
};

constexpr int kHeldTerminals = 8;
HeldTerminal held[kHeldTerminals];
unsigned saves = 0;

dev_t DeviceOf(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? info.st_rdev : 0;
}

// The entry of a terminal on the same device, -1 when none holds it.
int HeldEntryOf(dev_t device) {
  for (int i = 0; i < kHeldTerminals; ++i)
    if (held[i].fd >= 0 && held[i].device == device) return i;
  return -1;
}

int FreeEntry() {
  for (int i = 0; i < kHeldTerminals; ++i)
    if (held[i].fd < 0) return i;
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
  Restore();
  LetGo();
}

bool TerminalModesGuard::Save(int fd) {
  LetGo();
  if (tcgetattr(fd, &modes_) != 0) return false;
  const dev_t device = DeviceOf(fd);
  if (const int earlier = HeldEntryOf(device); earlier >= 0) modes_ = held[earlier].modes;
  fd_ = fd;
  Hold(device);
  return true;
}

void TerminalModesGuard::KeepHangUpOnCloseOff() {
  modes_.c_cflag &= ~HUPCL;
  if (held_ >= 0) held[held_].modes = modes_;
}

void TerminalModesGuard::Hold(dev_t device) {
  held_ = FreeEntry();
  if (held_ < 0) return;
  held[held_].savedAs = ++saves;
  held[held_].device = device;
  held[held_].modes = modes_;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  held[held_].fd = fd_;
}

void TerminalModesGuard::LetGo() {
  if (held_ >= 0) held[held_].fd = -1;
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

// The held terminal saved last before the save numbered below, -1 when none
// is.
int SavedLastBefore(unsigned below) {
  int found = -1;
  for (int i = 0; i < kHeldTerminals; ++i)
    if (held[i].fd >= 0 && held[i].savedAs < below && (found < 0 || held[i].savedAs > held[found].savedAs)) found = i;
  return found;
}

}  // namespace

void RestoreEveryTerminal() {
  for (int i = SavedLastBefore(~0u); i >= 0; i = SavedLastBefore(held[i].savedAs)) {
    const int fd = held[i].fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &held[i].modes);
  }
}

int HeldTerminalCount() {
  int count = 0;
  for (const HeldTerminal& terminal : held) count += terminal.fd >= 0 ? 1 : 0;
  return count;
}

}  // namespace host::os
