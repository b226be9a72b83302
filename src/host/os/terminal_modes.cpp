#include "host/os/terminal_modes.h"

#include <utility>

namespace host {

void MakeRaw(termios& modes) {
  cfmakeraw(&modes);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

TerminalModesGuard::TerminalModesGuard(TerminalModesGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), modes_(other.modes_) {}

TerminalModesGuard& TerminalModesGuard::operator=(TerminalModesGuard&& other) noexcept {
  if (this != &other) {
    RestoreAndRelease();
    fd_ = std::exchange(other.fd_, -1);
    modes_ = other.modes_;
  }
  return *this;
}

TerminalModesGuard::~TerminalModesGuard() { Restore(); }

bool TerminalModesGuard::Save(int fd) {
  if (tcgetattr(fd, &modes_) != 0) return false;
  fd_ = fd;
  return true;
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
  fd_ = -1;
}

}  // namespace host
