#pragma once
// Key input (skorpad/input.h): what only the kit uses of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "skorpad/input.h"

namespace terminal {

// What the key wait does with a sysop's key (an extended local key) and with
// a termination signal (Alt-H): the handler of the sysop's keys, registered
// by the kit's start-up before any key wait.
using SysopKeyHandler = void (*)(std::uint8_t scanCode);
void RegisterSysopKeys(SysopKeyHandler handler);

// NUL, ESC and DEL: the bytes the key wait makes something else of.
bool ChangedByKeyWait(std::uint8_t byte);
// The caller's keys already received, after the one DoorGetKey gave, that
// the key wait would give one by one as they are, with no flag set: taken at
// once, at most `most` of them, up to the first for which endsRun holds
// (which must hold for every byte ChangedByKeyWait does), which is left for
// DoorGetKey. None while a local key waits, as that comes first; none in
// local mode or where the driver takes bytes one by one. The keys stay
// valid until the next call.
std::string_view DoorTypedAhead(std::size_t most, bool (*endsRun)(std::uint8_t));
bool CarrierLost();
[[noreturn]] void CarrierDropped();
// For the waits outside the key wait (the local login, waiting for room on
// the line): an interrupt or quit signal ends the run by its default action,
// a hang-up signal or a lost local terminal as a lost carrier, a termination
// signal as the sysop's hang-up.
void EndRunWhenSignalled();
// One pass of waiting for room on the caller's line, for output the line
// refused: the time limits, the carrier, the signals and the sysop's keys
// that end the run or switch the bottom bar are served, then the door sleeps
// until the line can take some or a local key comes. False when the byte is
// to be dropped instead: the line is gone, or the output comes from inside
// this wait (the message of what ends the run).
bool WaitForRoomOnLine();

// Back to the state at program start: no key flag set, no local key and no
// byte of the caller's held, the caller's DEL not yet settled (tests).
void ResetInputState();

}  // namespace terminal
