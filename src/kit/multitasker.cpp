#include "kit/multitasker.h"

#include "host/loop/dos.h"

namespace kit {

std::uint8_t MultitaskerKind = IpxDriver;
bool multitaskerDetected = false;

namespace {

// One installation check: the interrupt with AX (and CX, DX) set; the
// answer is AL.
std::uint8_t Probe(std::uint8_t vector, std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  pc::Registers regs;
  regs.ax = ax;
  regs.cx = cx;
  regs.dx = dx;
  host::loop::DosInterrupt(vector, regs);
  return regs.al();
}

// DESQview accepts the impossible date 4445h-53h-51h ("DESQ"); DOS refuses
// it with FFh.
bool DesqViewAnswers() { return Probe(0x21, 0x2B01, 0x4445, 0x5351) != 0xFF; }
bool DoubleDosAnswers() { return Probe(0x21, 0xE400) != 0x00; }
// 00h and 80h: no Windows, or Windows in standard or real mode.
bool WindowsEnhancedAnswers() {
  const std::uint8_t al = Probe(0x2F, 0x1600);
  return al != 0x00 && al != 0x80;
}
// OS/2's DOS box reports major version 10 (OS/2 1.x) or 20 (OS/2 2.x).
bool Os2BoxAnswers() {
  const std::uint8_t major = Probe(0x21, 0x3001);
  return major == 10 || major == 20;
}
bool IpxDriverAnswers() { return Probe(0x2F, 0x7A00) == 0xFF; }

std::uint8_t DetectedKind() {
  if (DesqViewAnswers()) return DesqView;
  if (DoubleDosAnswers()) return DoubleDos;
  if (WindowsEnhancedAnswers()) return WindowsEnhanced;
  if (Os2BoxAnswers()) return Os2Box;
  if (IpxDriverAnswers()) return IpxDriver;
  return PlainDos;
}

void IdleCall(std::uint8_t vector, std::uint16_t ax, std::uint16_t bx = 0) {
  pc::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  host::loop::DosInterrupt(vector, regs);
}

}  // namespace

void DetectMultitasker() {
  MultitaskerKind = DetectedKind();
  multitaskerDetected = true;
}

void ReleaseTimeSlice() {
  if (!multitaskerDetected) return;
  switch (MultitaskerKind) {
    case PlainDos: IdleCall(0x28, 0); break;
    case DoubleDos: IdleCall(0x21, 0xEE01); break;
    case DesqView: IdleCall(0x15, 0x1000); break;
    case WindowsEnhanced:
    case Os2Box: IdleCall(0x2F, 0x1680); break;
    case IpxDriver: IdleCall(0x7A, 0, 0x000A); break;
    default: break;
  }
}

void ResetMultitasker() {
  MultitaskerKind = IpxDriver;
  multitaskerDetected = false;
}

}  // namespace kit
