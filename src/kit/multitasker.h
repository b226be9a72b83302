#pragma once
// Detection of the environment once at start-up, and the release of the
// time slice on every idle pass of the key wait.
#include <cstdint>

namespace kit {

enum MultitaskerKindValue : std::uint8_t {
  IpxDriver = 0,
  Os2Box = 1,
  WindowsEnhanced = 2,
  DesqView = 3,
  DoubleDos = 4,
  PlainDos = 5,
};

extern std::uint8_t MultitaskerKind;
// Whether DetectMultitasker has run; no idle call is made before it.
extern bool multitaskerDetected;

void DetectMultitasker();
void ReleaseTimeSlice();

// Back to the state at program start: nothing detected (tests).
void ResetMultitasker();

}  // namespace kit
