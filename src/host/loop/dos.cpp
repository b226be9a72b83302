#include "host/loop/dos.h"

#include "host/loop/idle_wait.h"
#include "host/loop/loop_state.h"

namespace host::loop {

namespace {

// On Linux the program runs as under plain DOS: no multitasker answers its
// installation check, and every idle call is the idle wait.
class LinuxDos final : public DosInterrupts {
 public:
  void Call(std::uint8_t vector, pc::Registers& regs) override;
};

LinuxDos linuxDos;

constexpr std::uint8_t kDosMajorVersion = 7;
constexpr std::uint8_t kDosMinorVersion = 10;

void Dos21(pc::Registers& regs) {
  switch (regs.ax) {
    case 0x2B01:  // set date, with DESQview's impossible date: refused
      regs.setAl(0xFF);
      break;
    case 0xE400:  // DoubleDOS installation check: absent
      regs.setAl(0x00);
      break;
    case 0x3001:  // DOS version
      regs.setAl(kDosMajorVersion);
      regs.setAh(kDosMinorVersion);
      break;
    case 0xEE01:  // DoubleDOS: give away a time slice
      IdleWait();
      break;
    default: break;
  }
}

void Multiplex2F(pc::Registers& regs) {
  switch (regs.ax) {
    case 0x1600:  // Windows enhanced mode check: absent
    case 0x7A00:  // IPX installation check: absent
      regs.setAl(0x00);
      break;
    case 0x1680:  // release the time slice
      IdleWait();
      regs.setAl(0x00);
      break;
    default: break;
  }
}

void LinuxDos::Call(std::uint8_t vector, pc::Registers& regs) {
  switch (vector) {
    case 0x21: Dos21(regs); break;
    case 0x2F: Multiplex2F(regs); break;
    case 0x28:  // DOS idle
    case 0x7A:  // IPX relinquish control
      IdleWait();
      break;
    case 0x15:  // DESQview pause
      if (regs.ax == 0x1000) IdleWait();
      break;
    default: break;
  }
}

}  // namespace

void DosInterrupt(std::uint8_t vector, pc::Registers& regs) {
  (Loop().dosHandler != nullptr ? *Loop().dosHandler : static_cast<DosInterrupts&>(linuxDos)).Call(vector, regs);
}

void SetDosInterrupts(DosInterrupts* handler) { Loop().dosHandler = handler; }

}  // namespace host::loop
