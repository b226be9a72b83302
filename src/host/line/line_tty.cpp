/*
 * Drives a serial terminal through termios and ioctl on a bare descriptor, keeping no state
 * between calls. Opening saves the device's modes, then makes the line raw. Later changes of
 * speed, format or flow control go through one read-change-write helper, fed by functions that
 * only edit a termios in memory. The modem-signal queries share one ioctl, whose failure is taken
 * to mean the line has none.
 */
#include "host/line/line_tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace host::line {

namespace {

// Baud rates of the speed codes in bits 7 to 5 of the line-settings byte.
constexpr speed_t kSpeedOfCode[8] = {B19200, B38400, B300, B600, B1200, B2400, B4800, B9600};
constexpr tcflag_t kDataBits[4] = {CS5, CS6, CS7, CS8};

int ModemBits(int fd) {
  int bits = 0;
  return ioctl(fd, TIOCMGET, &bits) < 0 ? -1 : bits;
}

// Settings that apply does not touch keep their current value; TCSANOW makes the change without
// waiting for queued output to drain.
void UpdateSettings(int fd, void (*apply)(termios&, std::uint8_t), std::uint8_t value) {
  termios line{};
  if (tcgetattr(fd, &line) != 0) return;
  apply(line, value);
  tcsetattr(fd, TCSANOW, &line);
}

}  // namespace

int OpenSerialDevice(const std::string& path, os::TerminalModesGuard& modesBefore) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // The modes are saved before set-up changes them and, on failure, put back before close, while
  // the descriptor is still valid.
  if (modesBefore.Save(fd) && SetUpSerialLine(fd)) {
    modesBefore.KeepHangUpOnCloseOff();
    return fd;
  }
  modesBefore.RestoreAndRelease();
  close(fd);
  return -1;
}

bool SetUpSerialLine(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
  os::MakeRaw(settings);
  // CLOCAL makes the line ignore a missing carrier; with HUPCL off, closing leaves DTR up.
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~HUPCL;
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Example: 0xE3 has speed code 7, so 9600 baud, and format bits 00011: 8 data bits, no parity, one
// stop bit.
void ApplyLineSettings(termios& line, std::uint8_t settings) {
  const speed_t speed = kSpeedOfCode[settings >> 5];
  cfsetispeed(&line, speed);
  cfsetospeed(&line, speed);
  ApplyLineFormat(line, settings);
}

void ApplyLineFormat(termios& line, std::uint8_t settings) {
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  line.c_cflag |= kDataBits[settings & 0x03];
  if (settings & 0x04) line.c_cflag |= CSTOPB;
  // Codes 0 and 2 both leave parity off, as PARENB was cleared above.
  switch ((settings >> 3) & 0x03) {
    case 1: line.c_cflag |= PARENB | PARODD; break;
    case 3: line.c_cflag |= PARENB; break;
    default: break;
  }
}

void ApplyFlowControl(termios& line, std::uint8_t flags) {
  line.c_iflag &= ~(IXON | IXOFF | IXANY);
  line.c_cflag &= ~CRTSCTS;
  if (flags & 0x01) line.c_iflag |= IXON;
  if (flags & 0x08) line.c_iflag |= IXOFF;
  if (flags & 0x02) line.c_cflag |= CRTSCTS;
}

void SerialSetLine(int fd, std::uint8_t settings) { UpdateSettings(fd, ApplyLineSettings, settings); }

void SerialSetFormat(int fd, std::uint8_t settings) { UpdateSettings(fd, ApplyLineFormat, settings); }

void SerialSetFlowControl(int fd, std::uint8_t flags) { UpdateSettings(fd, ApplyFlowControl, flags); }

bool SerialHasModemSignals(int fd) { return ModemBits(fd) >= 0; }

bool SerialCarrier(int fd) {
  const int bits = ModemBits(fd);
  return bits >= 0 && (bits & TIOCM_CAR) != 0;
}

void SerialSetDtr(int fd, bool on) {
  const int dtr = TIOCM_DTR;
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &dtr);
}

// A failed query counts as nothing pending.
bool SerialOutputPending(int fd) {
  int queued = 0;
  return ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0;
}

void SerialDiscardInput(int fd) { tcflush(fd, TCIFLUSH); }
void SerialDiscardOutput(int fd) { tcflush(fd, TCOFLUSH); }

}  // namespace host::line
