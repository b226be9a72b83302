#pragma once
// The OS room's state, one struct: the clock a test put in place and the
// second last converted, the terminals whose modes are held, the exit path
// and the terminal's end it calls, the fatal end, the door log, and the
// descriptors the program started with. Only the wake-up pipe's ends stay
// apart, as atomics that signal handlers write to.
#include <sys/types.h>
#include <termios.h>

#include <csignal>
#include <ctime>

#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/fatal_end.h"
#include "host/os/inherited_fds.h"

namespace host::os {

// The local time of the second last converted: the conversion is done at
// most once per second, however often the time is read.
struct ConvertedSecond {
  time_t second = -1;
  tm local{};
};

// One held terminal as a signal handler may read it: fd is set last and
// cleared first.
struct HeldTerminal {
  volatile std::sig_atomic_t fd = -1;
  unsigned savedAs = 0;  // the how-manieth save it was
  dev_t device = 0;
  termios modes{};
};
inline constexpr int kHeldTerminals = 8;

struct OsState {
  Clock* installedClock = nullptr;
  ConvertedSecond converted;
  HeldTerminal heldTerminals[kHeldTerminals];
  unsigned terminalSaves = 0;
  ExitPathState exitPath;
  TerminalEnd terminalEnd = nullptr;  // wired once; no reset forgets it
  FatalEndState fatalEnd;
  DoorLogState doorLog;
  InheritedFdsState inheritedFds;
};
OsState& Os();

}  // namespace host::os
