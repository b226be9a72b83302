#include "terminal/status_bar.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "host/loop/idle_wait.h"
#include "host/os/clock.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/watch/node_socket.h"
#include "kit/settings.h"
#include "screen/console.h"
#include "screen/console_helpers.h"
#include "terminal/output.h"
#include "util/text.h"

namespace terminal {

namespace {

constexpr std::uint8_t kBarRow = 25;
constexpr char kVerticalLine = static_cast<char>(179);

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kSecondsPerMinute = 60;

// Whole minutes from a start to now on the monotonic clock, counted in the
// seconds the clock shows: from the start's second to now's.
std::int64_t WholeMinutesSince(std::int64_t startMs, std::int64_t nowMs) {
  return (nowMs / kMsPerSecond - startMs / kMsPerSecond) / kSecondsPerMinute;
}

// The moment the whole minutes since the start next change.
std::int64_t NextMinuteAfter(std::int64_t startMs, std::int64_t nowMs) {
  const std::int64_t minutes = WholeMinutesSince(startMs, nowMs) + 1;
  return (startMs / kMsPerSecond + minutes * kSecondsPerMinute) * kMsPerSecond;
}

std::uint16_t MinutesLeftAt(std::int64_t nowMs) {
  return static_cast<std::uint16_t>(kit::CallerInfo.timeLeftMinutes -
                                    WholeMinutesSince(kit::CallerInfo.doorStartMs, nowMs));
}

// The moment the whole minutes since the start reach the time left.
std::int64_t TimeUpAt() {
  return (kit::CallerInfo.doorStartMs / kMsPerSecond +
          std::int64_t{kit::CallerInfo.timeLeftMinutes} * kSecondsPerMinute) *
         kMsPerSecond;
}

// Nothing the limits watch changes before the time is up or the inactivity
// limit runs out, and nothing the bar shows before the minutes left change:
// the idle wait may sleep until then. The bar's minute counts only while
// someone sees the screen (on the sysop's terminal or as a watcher), so an
// unseen door sleeps until a limit is due. A watcher's arrival wakes it, and
// the pass of the key wait after that wake brings the bar up to date.
void WakeWhenTheLimitsAreDue(std::int64_t nowMs) {
  const std::int64_t lastActivitySecond = kit::DoorState.lastActivityMs / kMsPerSecond;
  const std::int64_t inactivityEnd =
      (lastActivitySecond + std::int64_t{kit::DoorSettings.inactivityMinutes} * kSecondsPerMinute) * kMsPerSecond;
  std::int64_t due = std::min(TimeUpAt(), inactivityEnd);
  if (host::watch::ConsoleSeen()) due = std::min(due, NextMinuteAfter(kit::CallerInfo.doorStartMs, nowMs));
  host::loop::WakeWithin(due - nowMs);
}

[[noreturn]] void EndRun(std::string_view reason, std::string_view message) {
  host::os::SetEndReason(reason);
  DoorPrintLn(message);
  DoorBell();
  host::os::Exit(host::os::ExitCode::ended);
}

// Writes a piece of a bar in the given foreground; the background stays.
void PutPiece(std::uint8_t column, std::string_view text, std::uint8_t foreground) {
  screen::ConsoleSetForeground(foreground);
  screen::PutTextAt(column, kBarRow, text);
}

void DrawStatusBar() {
  const kit::DoorSettingsRecord& s = kit::DoorSettings;
  screen::ConsoleSetBackground(s.statusBarBackground);
  screen::PutTextAt(1, kBarRow, util::RepeatChar(' ', 80));
  PutPiece(1, util::CenterText(s.programName, screen::ConsoleWindowWidth()), s.statusBarText);
  PutPiece(1, " [    ]", s.statusBarFrame);
  PutPiece(53, std::string("[    ]      ") + kVerticalLine + " ", s.statusBarFrame);
  PutPiece(3, "u", s.statusBarHotkey);
  PutPiece(4, "ser", s.statusBarText);
  PutPiece(54, "t", s.statusBarHotkey);
  PutPiece(55, "ime", s.statusBarText);
  PutPiece(67, "a", s.statusBarHotkey);
  PutPiece(68, "lt", s.statusBarText);
  PutPiece(70, "-", s.statusBarFrame);
  PutPiece(71, "z ", s.statusBarHotkey);
  PutPiece(73, "/", s.statusBarFrame);
  PutPiece(75, "h", s.statusBarHotkey);
  PutPiece(76, "elp  ", s.statusBarText);
  PutPiece(9, kit::CallerInfo.userName, s.statusBarHotkey);
  PutPiece(60, util::NumToStr(MinutesLeft()), s.statusBarHotkey);
}

std::string HelpBarText() {
  const std::string bar = std::string("  alt-c / chat  ") + kVerticalLine + "  alt-h / hangup  " + kVerticalLine +
                          "  alt-k / kick  " + kVerticalLine + "  alt-z / return ";
  return util::PadToWidth(bar, 79);
}

// The bar drawn on row 25 with the window above it, or row 25 cleared and
// given back to the window.
void DrawOrClearBar(bool show) {
  if (show) {
    DrawStatusBar();
    screen::ConsoleSetWindow(1, 1, 80, 24);
  } else {
    screen::ConsoleSetForeground(3);
    screen::ConsoleSetBackground(0);
    screen::ConsoleSetWindow(1, 1, 80, 25);
    screen::ConsoleGotoXY(1, kBarRow);
    screen::ConsoleClearToEol();
  }
}

}  // namespace

std::uint16_t MinutesLeft() { return MinutesLeftAt(host::os::MonotonicMs()); }

void ShowStatusBar(bool show) {
  screen::HideCursor();
  const int column = screen::ConsoleWhereX();
  const int row = screen::ConsoleWhereY();
  {
    const screen::SavedTextAttribute colours;
    DrawOrClearBar(show);
  }
  screen::ConsoleGotoXY(column, row);
  screen::ShowCursor();
}

void ShowHelpBar() {
  const kit::DoorSettingsRecord& s = kit::DoorSettings;
  if (!s.statusBarEnabled) return;
  kit::DoorState.helpBarShown = true;
  const screen::SavedTextAttribute colours;
  screen::ConsoleSetBackground(s.statusBarBackground);
  PutPiece(1, HelpBarText(), s.statusBarText);
}

void CheckTimeLimits() { CheckTimeLimitsAt(host::os::MonotonicMs()); }

// Runs on every pass of the key wait; the screen is touched only when the
// minutes left have changed.
void CheckTimeLimitsAt(std::int64_t nowMs) {
  const kit::DoorSettingsRecord& s = kit::DoorSettings;
  // Time is up once the whole minutes since start reach the time left, also
  // when a check was missed at the very minute (the count would wrap).
  if (WholeMinutesSince(kit::CallerInfo.doorStartMs, nowMs) >= kit::CallerInfo.timeLeftMinutes)
    EndRun("time used up", s.timeUpMessage);
  const std::uint16_t left = MinutesLeftAt(nowMs);
  host::watch::SetNodeTimeUpAt(TimeUpAt());
  if (WholeMinutesSince(kit::DoorState.lastActivityMs, nowMs) >= s.inactivityMinutes)
    EndRun("inactivity", s.inactivityMessage);
  WakeWhenTheLimitsAreDue(nowMs);
  if (left == kit::DoorState.shownMinutesLeft) return;
  if (s.statusBarEnabled && !kit::DoorState.helpBarShown) {
    const screen::SavedTextAttribute colours;
    screen::ConsoleSetBackground(s.statusBarBackground);
    PutPiece(60, util::PadToWidth(util::NumToStr(left), 4), s.statusBarHotkey);
  }
  kit::DoorState.shownMinutesLeft = left;
}

}  // namespace terminal
