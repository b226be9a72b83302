#pragma once
// The FOSSIL serial driver (interrupt 14h): one call per operation, function
// number in AH, port in DX. Behind it stand the Linux line drivers chosen by
// DOOR_COM<n>: a serial device, "fd:N" or "telnet:N".
#include <vector>

#include "host/registers.h"

namespace host {

class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  virtual void Call(Registers& regs) = 0;
};

// Issues one FOSSIL call to the installed driver.
void FossilInterrupt(Registers& regs);

// Replaces the driver (tests); nullptr gives back the Linux driver.
void SetFossilDriver(FossilDriver* driver);

// Writes queued output of every open line as far as each line takes it now.
void ServiceLines();

// Descriptors of the open lines, for the idle wait: readable input and, when
// output is queued, writability.
struct LinePoll {
  int fd;
  bool wantWrite;
};
std::vector<LinePoll> LineDescriptors();

// How long de-initialising a port waits for its queued output to drain
// (tests shorten it); 3000 ms unless set.
void SetLineDrainBoundForTests(unsigned milliseconds);

// How long sending waits for a line that takes nothing while 4 MiB are queued
// before it hangs the line up (tests shorten it); 60 s unless set.
void SetLineStallBoundForTests(unsigned milliseconds);

}  // namespace host
