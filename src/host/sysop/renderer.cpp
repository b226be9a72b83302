#include "host/sysop/renderer.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/sysop/sysop_state.h"
#include "pc/colour.h"
#include "pc/cp437.h"

namespace host::sysop {

namespace {

enum class Colours { None, Eight, Sixteen };

struct Renderer {
  SCREEN* screen = nullptr;
  // ncurses writes into this socket pair, which is no file and so counts
  // against no file-size limit, and unlike a pipe against no per-user limit
  // of pipe buffers (past which a pipe holds 8 KiB, less than a whole-screen
  // update); each update leaves it for the terminal in one write.
  FILE* buffer = nullptr;
  int bufferFd = -1;  // the reading end
  Colours colours = Colours::None;
  pc::TextScreen drawn;     // what the terminal shows now
  bool drawnValid = false;  // false: repaint everything
  int cursorState = -1;     // curs_set value last given
  int lastWrites = 0;
  std::string restoreSequence;
  bool metaKey = false;
};

Renderer r;

// ncurses numbers its colours as ANSI does.
static_assert(COLOR_RED == 1 && COLOR_BLUE == 4 && COLOR_YELLOW == 3 && COLOR_CYAN == 6);
short CursesColour(int pcColour) { return pc::AnsiColour(static_cast<std::uint8_t>(pcColour)); }

// With eight colours the 64 combinations need 64 pairs, and pair 0 is fixed
// as light grey on black: that combination takes pair 0, black on black the
// number grey on black would have had.
short EightColourPair(int foreground, int background) {
  const int n = background * 8 + foreground;
  if (n == 7) return 0;
  if (n == 0) return 7;
  return static_cast<short>(n);
}

short SixteenColourPair(int foreground, int background) { return static_cast<short>(1 + background * 16 + foreground); }

void InitColours() {
  r.colours = Colours::None;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    r.colours = Colours::Sixteen;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(SixteenColourPair(fg, bg), static_cast<short>(CursesColour(fg) + (fg & 8)), CursesColour(bg));
  } else if (COLOR_PAIRS >= 64) {
    r.colours = Colours::Eight;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (EightColourPair(fg, bg) != 0) init_pair(EightColourPair(fg, bg), CursesColour(fg), CursesColour(bg));
  }
}

cchar_t CellGlyph(const pc::Cell& cell) {
  const int foreground = cell.attr & 0x0F;
  const int background = (cell.attr >> 4) & 0x07;
  attr_t attrs = (cell.attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (r.colours) {
    case Colours::Sixteen: pair = SixteenColourPair(foreground, background); break;
    case Colours::Eight:
      pair = EightColourPair(foreground & 7, background);
      if (foreground & 8) attrs |= A_BOLD;
      break;
    case Colours::None:
      if (foreground & 8) attrs |= A_BOLD;
      if (background != 0) attrs |= A_REVERSE;
      break;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(pc::Cp437Glyph(cell.ch)), L'\0'};
  cchar_t glyph;
  setcchar(&glyph, text, attrs, pair, nullptr);
  return glyph;
}

// What ncurses has composed since the last call, leaving the buffer empty.
std::string TakeComposed() {
  std::fflush(r.buffer);
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(r.bufferFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

void ReadTerminalSize() {
  const WindowSize size = TerminalWindowSize(kTerminalOutputFd);
  resizeterm(size.rows, size.columns);
}

void AppendCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // ncurses answers (char*)-1 for a name that is no string capability.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): that answer is ncurses's own
  if (value != nullptr && value != reinterpret_cast<const char*>(-1)) r.restoreSequence += value;
}

// ncurses writes into a socket, where it cannot ask the terminal's size; told
// nothing, it takes the terminfo entry's (often 24 rows) and sets the
// terminal's scroll region to that, which outlasts the program and leaves the
// shell's bottom rows dead.
void TellCursesTheSize() {
  const WindowSize size = TerminalWindowSize(kTerminalOutputFd);
  setenv("LINES", std::to_string(size.rows).c_str(), 1);
  setenv("COLUMNS", std::to_string(size.columns).c_str(), 1);
}

SCREEN* OpenTerminal() {
  TellCursesTheSize();
  SCREEN* screen = newterm(nullptr, r.buffer, stdin);
  // An unknown or unset TERM: nearly every terminal emulator speaks xterm.
  if (screen == nullptr) screen = newterm(const_cast<char*>("xterm"), r.buffer, stdin);
  return screen;
}

bool SameCursor(const pc::TextScreen& a, const pc::TextScreen& b) {
  return a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow && a.cursorVisible == b.cursorVisible;
}

bool SameRow(const pc::TextScreen& a, const pc::TextScreen& b, int row) {
  return std::memcmp(a.cells[row], b.cells[row], sizeof a.cells[row]) == 0;
}

void DrawRow(const pc::TextScreen& screen, int row, int columns) {
  cchar_t glyphs[pc::kScreenColumns + 1];
  for (int c = 0; c < columns; ++c) glyphs[c] = CellGlyph(screen.cells[row][c]);
  mvwadd_wchnstr(stdscr, row, 0, glyphs, columns);
}

// "window 60x20: the console needs 80x25", in reverse on the row given,
// in place of the screen's rows and columns that do not fit.
void DrawSizeNotice(int row, int columns) {
  if (row < 0 || columns <= 0) return;
  std::string text = "window " + std::to_string(COLS) + "x" + std::to_string(LINES) + ": the console needs " +
                     std::to_string(pc::kScreenColumns) + "x" + std::to_string(pc::kScreenRows);
  text.resize(static_cast<std::size_t>(columns), ' ');
  wattr_on(stdscr, A_REVERSE, nullptr);
  mvwaddnstr(stdscr, row, 0, text.c_str(), columns);
  wattr_off(stdscr, A_REVERSE, nullptr);
}

void PlaceCursor(const pc::TextScreen& screen, int rows, int columns) {
  const bool shown = screen.cursorVisible && screen.cursorRow >= 1 && screen.cursorRow <= rows &&
                     screen.cursorColumn >= 1 && screen.cursorColumn <= columns;
  if (shown) wmove(stdscr, screen.cursorRow - 1, screen.cursorColumn - 1);
  leaveok(stdscr, shown ? FALSE : TRUE);
  const int state = shown ? 1 : 0;
  if (state != r.cursorState) {
    curs_set(state);
    r.cursorState = state;
  }
}

}  // namespace

// Room for the largest update (a whole screen in colours) many times over;
// the system's default buffer of a socket already holds several.
constexpr int kComposeBufferSize = 1 << 20;

bool RendererStart() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return false;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &kComposeBufferSize, sizeof kComposeBufferSize);
  shutdown(ends[0], SHUT_WR);
  shutdown(ends[1], SHUT_RD);
  r.bufferFd = ends[0];
  r.buffer = fdopen(ends[1], "w");
  if (r.buffer == nullptr) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  std::setvbuf(r.buffer, nullptr, _IONBF, 0);
  r.screen = OpenTerminal();
  if (r.screen == nullptr) {
    std::fclose(r.buffer);
    r.buffer = nullptr;
    close(r.bufferFd);
    r.bufferFd = -1;
    return false;
  }
  set_term(r.screen);
  raw();
  noecho();
  nonl();
  typeahead(-1);  // never cut an update short to look for keys
  InitColours();
  ReadTerminalSize();
  r.metaKey = tigetflag(const_cast<char*>("km")) > 0;
  AppendCapability("rmcup");
  AppendCapability("cnorm");
  AppendCapability("sgr0");
  r.drawnValid = false;
  return true;
}

bool RendererRunning() { return r.screen != nullptr; }

bool RendererDraw(const pc::TextScreen& screen, bool ringBell) {
  r.lastWrites = 0;
  if (r.screen == nullptr) return true;
  const bool cellsSame =
      r.drawnValid && SameCursor(screen, r.drawn) && std::memcmp(screen.cells, r.drawn.cells, sizeof screen.cells) == 0;
  if (cellsSame && !ringBell) return true;
  const int columns = COLS < pc::kScreenColumns ? COLS : pc::kScreenColumns;
  const bool small = LINES < pc::kScreenRows || COLS < pc::kScreenColumns;
  // A window too small for the screen gives its last row to the notice.
  const int rows = (LINES < pc::kScreenRows ? LINES : pc::kScreenRows) - (small ? 1 : 0);
  for (int row = 0; row < rows; ++row)
    if (!r.drawnValid || !SameRow(screen, r.drawn, row)) DrawRow(screen, row, columns);
  if (small && !r.drawnValid) DrawSizeNotice(rows, columns);
  PlaceCursor(screen, rows, columns);
  wnoutrefresh(stdscr);
  doupdate();
  r.drawn = screen;
  r.drawnValid = true;
  std::string bytes = TakeComposed();
  if (ringBell) bytes.push_back('\a');
  return bytes.empty() || WriteTerminal(bytes, &r.lastWrites);
}

void RendererResized() {
  if (r.screen == nullptr) return;
  ReadTerminalSize();
  clearok(curscr, TRUE);
  r.drawnValid = false;
}

void RendererStop() {
  if (r.screen == nullptr) return;
  endwin();
  const std::string bytes = TakeComposed();
  r.lastWrites = 0;
  if (!bytes.empty()) WriteTerminal(bytes, nullptr);
  delscreen(r.screen);
  r.screen = nullptr;
  r.metaKey = false;
  std::fclose(r.buffer);
  r.buffer = nullptr;
  close(r.bufferFd);
  r.bufferFd = -1;
}

bool RendererTerminalHasMetaKey() { return r.metaKey; }

const char* RendererRestoreSequence() { return r.restoreSequence.c_str(); }

int RendererLastWrites() { return r.lastWrites; }

}  // namespace host::sysop
