#include "terminal/output.h"

#include <string>

#include "kit/settings.h"
#include "pc/colour.h"
#include "pc/pc_keys.h"
#include "pc/screen.h"
#include "screen/ansi.h"
#include "screen/console.h"
#include "serial/fossil_port.h"
#include "skorpad/bounded_string.h"
#include "terminal/input.h"
#include "util/text.h"

namespace terminal {

namespace {

constexpr char kEsc = static_cast<char>(pc::kEsc);

bool Remote() { return !kit::CallerInfo.localMode; }

// The ANSI colour digit of a PC colour 0-7.
char AnsiColourDigit(std::uint8_t colour) { return static_cast<char>('0' + pc::AnsiColour(colour)); }

std::string ColourParameter(char group, std::uint8_t colour) { return {group, AnsiColourDigit(colour)}; }

std::uint8_t LocalBackgroundColour() { return static_cast<std::uint8_t>((screen::TextAttribute >> 4) & 7); }

// ESC [ then "0;" going from bright to dark or "1;" going from dark to
// bright, the colour digits, "m". The reset also clears the caller's
// background to the terminal's own, which may be white, so the local
// background is named with it, black too.
std::string ForegroundSequence(std::uint8_t colour) {
  const std::uint8_t current = CurrentForeground();
  const bool reset = current >= 8 && colour < 8;
  std::string sequence{kEsc, '['};
  if (reset) sequence += "0;";
  if (current < 8 && colour >= 8) sequence += "1;";
  if (colour <= 15) sequence += ColourParameter('3', colour);
  if (reset) sequence += ";" + ColourParameter('4', LocalBackgroundColour());
  return sequence + "m";
}

std::string BackgroundSequence(std::uint8_t colour) {
  std::string sequence{kEsc, '['};
  if (colour <= 7) sequence += ColourParameter('4', colour);
  return sequence + "m";
}

std::string CursorMove(std::uint8_t count, char final) {
  std::string sequence{kEsc, '['};
  if (count > 1) sequence += util::NumToStr(count);
  return sequence + final;
}

// The colour change of the pipe code starting at index i, if it is one of
// |00-|15 (foreground), |16-|23 or |B0-|B7 (background).
void ApplyPipeCode(std::string_view text, std::size_t i) {
  if (!util::PipeCodeStartsAt(text, i)) return;
  const auto kind = static_cast<char>(util::UpperCaseChar(static_cast<std::uint8_t>(text[i + 1])));
  const auto digit = static_cast<std::uint8_t>(text[i + 2] - '0');
  if (kind == '0') {
    SetForeground(digit);
  } else if (kind == '1' && digit <= 5) {
    SetForeground(static_cast<std::uint8_t>(10 + digit));
  } else if (kind == '1') {
    SetBackground(static_cast<std::uint8_t>(digit - 6));
  } else if (kind == '2' && digit <= 3) {
    SetBackground(static_cast<std::uint8_t>(4 + digit));
  } else if (kind == 'B' && digit <= 7) {
    SetBackground(digit);
  }
}

// Whether the character at index i lies in a pipe code (one of the windows
// starting at i-2, i-1 or i).
bool InsidePipeCode(std::string_view text, std::size_t i) {
  for (std::size_t back = 0; back <= 2 && back <= i; ++back)
    if (util::PipeCodeStartsAt(text, i - back)) return true;
  return false;
}

// NUL bytes are neither shown nor sent: the runs between them are.
void ForEachRunWithoutNul(std::string_view text, void (*write)(std::string_view)) {
  while (!text.empty()) {
    const std::size_t nul = text.find('\0');
    if (nul != 0) write(text.substr(0, nul));
    if (nul == std::string_view::npos) return;
    text.remove_prefix(nul + 1);
  }
}

std::string CursorPosition(int column, int row) {
  return std::string{kEsc, '['} + util::NumToStr(row) + ";" + util::NumToStr(column) + "H";
}

// The whole attribute in one sequence: reset, bright, blink, the colours.
std::string AttributeSequence(std::uint8_t attribute) {
  std::string sequence{kEsc, '[', '0'};
  if (attribute & 0x08) sequence += ";1";
  if (attribute & 0x80) sequence += ";5";
  return sequence + ";" + ColourParameter('3', attribute) + ";" + ColourParameter('4', attribute >> 4) + "m";
}

// The cell's glyph as a byte the caller's terminal shows: control bytes,
// which the terminal would take as controls, go as blanks.
char CellByte(const pc::Cell& cell) { return (cell.ch < 32 || cell.ch == 127) ? ' ' : static_cast<char>(cell.ch); }

// Appends one row of the window from its first column to its last cell that
// the clear does not already show, with a colour change wherever it changes.
void AppendRowBytes(std::string& bytes, const pc::TextScreen& s, int row, std::uint8_t& attribute) {
  const pc::Cell* cells = s.cells[row - 1];
  int last = s.windowRight;
  while (last >= s.windowLeft && pc::ShowsCleared(cells[last - 1])) --last;
  if (last < s.windowLeft) return;
  bytes += CursorPosition(s.windowLeft, row);
  for (int column = s.windowLeft; column <= last; ++column) {
    const pc::Cell& cell = cells[column - 1];
    if (cell.attr != attribute) bytes += AttributeSequence(attribute = cell.attr);
    bytes += CellByte(cell);
  }
}

std::string WithLineEnd(std::string_view text) { return util::Cut(std::string(text) + "\r\n"); }

// Bytes the line has no room for wait for room, the sysop still in charge.
void SendRun(std::string_view run) {
  while (!run.empty()) {
    run.remove_prefix(serial::FossilSendBytes(run));
    if (!run.empty() && !WaitForRoomOnLine()) return;
  }
}

}  // namespace

void DoorWrite(std::string_view text) {
  ForEachRunWithoutNul(text, screen::AnsiWrite);
  if (Remote()) ModemWrite(text);
}

void DoorWriteLn(std::string_view text) { DoorWrite(WithLineEnd(text)); }

void DoorNewLine() { DoorWrite("\r\n"); }

// The visible characters go out in runs, each written before the colour
// change of the pipe code after it.
void DoorPrint(std::string_view text) {
  std::size_t runStart = 0, runEnd = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (util::PipeCodeStartsAt(text, i)) {
      if (runEnd > runStart) DoorWrite(text.substr(runStart, runEnd - runStart));
      runStart = runEnd = i;
      ApplyPipeCode(text, i);
    }
    if (InsidePipeCode(text, i)) continue;
    if (runEnd != i) {
      if (runEnd > runStart) DoorWrite(text.substr(runStart, runEnd - runStart));
      runStart = i;
    }
    runEnd = i + 1;
  }
  if (runEnd > runStart) DoorWrite(text.substr(runStart, runEnd - runStart));
}

void DoorPrintLn(std::string_view text) { DoorPrint(WithLineEnd(text)); }

void ModemWrite(std::string_view text) { ForEachRunWithoutNul(text, SendRun); }

void SetForeground(std::uint8_t colour) {
  if (colour == CurrentForeground()) return;
  if (Remote()) ModemWrite(ForegroundSequence(colour));
  screen::ConsoleSetForeground(colour);
}

void SetBackground(std::uint8_t colour) {
  if (colour == CurrentBackground()) return;
  if (Remote()) ModemWrite(BackgroundSequence(colour));
  screen::ConsoleSetBackground(colour);
}

void SetColors(std::uint8_t foreground, std::uint8_t background) {
  SetForeground(foreground);
  SetBackground(background);
}

std::uint8_t CurrentForeground() { return static_cast<std::uint8_t>(screen::TextAttribute & 0x0F); }
std::uint8_t CurrentBackground() { return static_cast<std::uint8_t>(screen::TextAttribute >> 4); }

void SaveCursor() { DoorWrite("\x1b[s"); }
void RestoreCursor() { DoorWrite("\x1b[u"); }

void CursorLeft(std::uint8_t count) {
  if (count > 0) DoorWrite(CursorMove(count, 'D'));
}

void CursorRight(std::uint8_t count) {
  if (count > 0) DoorWrite(CursorMove(count, 'C'));
}

void DoorGotoXY(std::uint8_t column, std::uint8_t row) {
  screen::ConsoleGotoXY(column, row);
  if (Remote()) ModemWrite(CursorPosition(column, row));
}

// The caller's screen is cleared in the local background, which the caller's
// terminal need not have yet: its own may be white where the PC's is black.
// Terminals that follow ECMA-48 (xterm, PuTTY) keep the cursor where it was
// on the clear, so the cursor is sent home after it, as the local one goes.
void DoorClearScreen() {
  if (Remote()) ModemWrite(BackgroundSequence(LocalBackgroundColour()) + "\x1b[2J\x1b[H");
  screen::ConsoleClearWindow();
}

void DoorBell() { DoorWrite("\a"); }

void ModemRedrawScreen() {
  if (!Remote()) return;
  const pc::TextScreen& s = pc::Screen();
  std::uint8_t attribute = 0x07;
  // One buffer for every redraw: a caller who keeps pressing Ctrl-L costs no
  // allocation per screen.
  static std::string bytes;
  bytes = AttributeSequence(attribute) + "\x1b[2J";
  for (int row = s.windowTop; row <= s.windowBottom; ++row) AppendRowBytes(bytes, s, row, attribute);
  const screen::AnsiInterpreter& ansi = screen::AnsiCurrentState();
  if (ansi.savedColumn != 0 && ansi.savedRow != 0)
    bytes += CursorPosition(s.windowLeft + ansi.savedColumn - 1, s.windowTop + ansi.savedRow - 1) + "\x1b[s";
  bytes += CursorPosition(s.cursorColumn, s.cursorRow) + AttributeSequence(screen::TextAttribute);
  ModemWrite(bytes);
}

void RedrawForCallersCtrlL() {
  if (!kit::CallerInfo.lastKeyLocal) ModemRedrawScreen();
}

}  // namespace terminal
