#pragma once
// Other DOS-era interrupts the door kit issues: multitasker installation
// checks (21h, 2Fh) and idle calls (28h, 21h EE01h, 15h 1000h, 2Fh 1680h,
// 7Ah). On Linux the checks answer as plain DOS does and every idle call is
// the idle wait.
#include <cstdint>

#include "pc/registers.h"

namespace host::loop {

class DosInterrupts {
 public:
  virtual ~DosInterrupts() = default;
  virtual void Call(std::uint8_t vector, pc::Registers& regs) = 0;
};

void DosInterrupt(std::uint8_t vector, pc::Registers& regs);

// Replaces the handler (tests); nullptr gives back the Linux one.
void SetDosInterrupts(DosInterrupts* handler);

}  // namespace host::loop
