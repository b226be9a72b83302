#pragma once
// An independent terminal emulator (libvterm) for end-to-end tests: feed it
// what a program sent to its terminal, then read the cells, colours and
// cursor it shows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pc/screen.h"

namespace testing_support {

class VtermScreen {
 public:
  explicit VtermScreen(int rows = pc::kScreenRows, int columns = pc::kScreenColumns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes for a UTF-8 terminal (what the local renderer sends).
  void Feed(std::string_view bytes);
  // Bytes for a BBS caller's terminal: 128-255 are code page 437 glyphs,
  // lower bytes are text and controls (what the door sends to the caller).
  // ESC [ s and ESC [ u save and restore the cursor position, as ANSI.SYS
  // has them; a sequence split between two feeds takes effect once whole.
  void FeedCp437(std::string_view bytes);
  // The same for a caller's terminal that speaks UTF-8: the text as UTF-8,
  // the cursor save and restore as above.
  void FeedUtf8Caller(std::string_view bytes);

  // Cells by column and row, both from 1. A cell never written reads as a
  // blank.
  char32_t CharAt(int column, int row) const;
  // The code page 437 byte of the cell's glyph, -1 when the code page has
  // none.
  int Cp437At(int column, int row) const;
  // PC colours: foreground 0-15 (bold counts as bright), background 0-7
  // (0-15 when the terminal shows a bright one); the terminal's default
  // colours read as light grey on black; -1 for a colour outside the 16.
  int ForegroundAt(int column, int row) const;
  int BackgroundAt(int column, int row) const;
  bool BlinkAt(int column, int row) const;
  // The PC attribute the cell shows (foreground, background, blink).
  std::uint8_t AttributeAt(int column, int row) const;
  // The row's text as UTF-8, trailing blanks cut.
  std::string RowText(int row) const;

  // Cursor position, from 1, and whether the cursor is shown.
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const;
  // The window title last set (or put back from xterm's title stack), and
  // whether the alternate screen is in use.
  std::string Title() const;
  bool AlternateScreen() const;

  // A terminal whose own default colours are these PC colours (light grey on
  // black unless set), as a desktop terminal's black on white: cells in the
  // default colours read as them.
  void SetDefaultColours(int foreground, int background);

  // The terminal window changed its size.
  void Resize(int rows, int columns);
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

 private:
  struct Impl;
  // Feeds caller bytes that hold no cursor save or restore.
  void FeedCp437Text(std::string_view bytes);
  void FeedCallerText(std::string_view bytes, bool cp437);
  void FeedCallerStream(std::string_view bytes, bool cp437);

  std::unique_ptr<Impl> impl_;
  int rows_, columns_;
  // The caller stream's state between feeds: the start of a sequence that
  // the last feed ended in, and the position ESC [ s saved.
  std::string heldCp437_;
  int savedColumn_ = 1, savedRow_ = 1;
};

// The terminal's picture as an emulated screen (a glyph outside code page
// 437 as "?"), so that two terminals can be compared with
// DifferencesFromScreen.
pc::TextScreen ScreenOf(const VtermScreen& terminal);

// Where the terminal differs from rows firstRow to lastRow of the emulated
// screen, one line per differing cell (at most a few), or "" when it shows
// them exactly: the glyphs always, the colours unless charactersOnly (the
// foreground only where a glyph is visible). A terminal smaller than the
// screen is compared on the part it has.
std::string DifferencesFromScreen(const VtermScreen& terminal, const pc::TextScreen& screen, int firstRow = 1,
                                  int lastRow = pc::kScreenRows, bool charactersOnly = false);

}  // namespace testing_support
