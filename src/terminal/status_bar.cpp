#include "terminal/status_bar.h"

#include <string>
#include <string_view>

#include "door/settings.h"
#include "host/clock.h"
#include "host/exit.h"
#include "screen/console.h"
#include "terminal/output.h"
#include "util/console_helpers.h"
#include "util/text.h"

namespace terminal {

namespace {

constexpr std::uint8_t kBarRow = 25;
constexpr char kVerticalLine = static_cast<char>(179);

// Whole minutes from a start time of day to now; one midnight is crossed.
std::int32_t WholeMinutesSince(const host::TimeOfDay& start, const host::TimeOfDay& now) {
  const util::Elapsed e = util::ElapsedTime(now.hour, now.minute, now.second, start.hour, start.minute, start.second);
  return e.hours * 60 + e.minutes;
}

std::uint16_t MinutesLeftAt(const host::TimeOfDay& now) {
  return static_cast<std::uint16_t>(door::CallerInfo.timeLeftMinutes -
                                    WholeMinutesSince(door::CallerInfo.doorStartTime, now));
}

[[noreturn]] void EndRun(std::string_view message) {
  DoorPrintLn(message);
  DoorBell();
  host::Exit(0);
}

// Writes a piece of a bar in the given foreground; the background stays.
void PutPiece(std::uint8_t column, std::string_view text, std::uint8_t foreground) {
  screen::ConsoleSetForeground(foreground);
  util::PutTextAt(column, kBarRow, text);
}

void DrawStatusBar() {
  const door::DoorSettingsRecord& s = door::DoorSettings;
  screen::ConsoleSetBackground(s.statusBarBackground);
  util::PutTextAt(1, kBarRow, util::RepeatChar(' ', 80));
  PutPiece(1, util::CenterText(s.programName), s.statusBarText);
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
  PutPiece(9, door::CallerInfo.userName, s.statusBarHotkey);
  PutPiece(60, util::NumToStr(MinutesLeft()), s.statusBarHotkey);
}

std::string HelpBarText() {
  const std::string bar = std::string("  alt-c / chat  ") + kVerticalLine + "  alt-h / hangup  " + kVerticalLine +
                          "  alt-k / kick  " + kVerticalLine + "  alt-z / return ";
  return util::PadToWidth(bar, 79);
}

}  // namespace

std::uint16_t MinutesLeft() { return MinutesLeftAt(host::Now()); }

void ShowStatusBar(bool show) {
  util::HideCursor();
  const int column = screen::ConsoleWhereX();
  const int row = screen::ConsoleWhereY();
  const std::uint8_t colours = screen::TextAttribute;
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
  screen::TextAttribute = colours;
  screen::ConsoleGotoXY(column, row);
  util::ShowCursor();
}

void ShowHelpBar() {
  const door::DoorSettingsRecord& s = door::DoorSettings;
  if (!s.statusBarEnabled) return;
  door::DoorState.helpBarShown = true;
  const std::uint8_t colours = screen::TextAttribute;
  screen::ConsoleSetBackground(s.statusBarBackground);
  PutPiece(1, HelpBarText(), s.statusBarText);
  screen::TextAttribute = colours;
}

// Runs on every pass of the key wait: one clock read, and the screen is
// touched only when the minutes left have changed.
void CheckTimeLimits() {
  const door::DoorSettingsRecord& s = door::DoorSettings;
  const host::TimeOfDay now = host::Now();
  // Time is up once the whole minutes since start reach the time left, also
  // when a check was missed at the very minute (the count would wrap).
  if (WholeMinutesSince(door::CallerInfo.doorStartTime, now) >= door::CallerInfo.timeLeftMinutes)
    EndRun(s.timeUpMessage);
  const std::uint16_t left = MinutesLeftAt(now);
  if (WholeMinutesSince(door::DoorState.lastActivityTime, now) >= s.inactivityMinutes) EndRun(s.inactivityMessage);
  if (left == door::DoorState.shownMinutesLeft) return;
  if (s.statusBarEnabled && !door::DoorState.helpBarShown) {
    const std::uint8_t colours = screen::TextAttribute;
    screen::ConsoleSetBackground(s.statusBarBackground);
    PutPiece(60, util::PadToWidth(util::NumToStr(left), 4), s.statusBarHotkey);
    screen::TextAttribute = colours;
  }
  door::DoorState.shownMinutesLeft = left;
}

}  // namespace terminal
