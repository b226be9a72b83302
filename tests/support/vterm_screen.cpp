/*
 * Runs a program's output through libvterm and reads the resulting screen back in PC terms: cells
 * counted from 1, colours in PC order, glyphs as code page 437 bytes. Local output goes straight
 * to Feed; a caller's output first passes FeedCallerStream, which carries out cursor save and
 * restore itself and hands the text between them to Feed, turned into UTF-8 where needed. Cells
 * and cursor are asked of libvterm at each query, while title, cursor visibility and alternate
 * screen are remembered in Impl as libvterm's callbacks report them. The comparison functions at
 * the end work through the public queries alone.
 */
#include "support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"

namespace testing_support {

namespace {

// ANSI colour order to PC colour order and back (the table is its own
// inverse: red and blue, yellow and cyan swap).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Code page 437 bytes 0, 32 and 255 all draw an empty cell, so they count as equal. The -1 of a
// glyph outside the code page is not blank and so never matches an empty cell.
bool BlankGlyph(int cp437) { return cp437 == ' ' || cp437 == 0 || cp437 == 255; }

// The lead byte holds the top bits and each further byte six more. U+2554 gives E2 (top bits 2),
// 95 (middle 15h) and 94 (low 14h).
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
  } else {
    if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

}  // namespace

struct VtermScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  bool alternate = false;
  std::string title;
  std::vector<std::string> savedTitles;  // xterm's title stack
  int defaultForeground = 7, defaultBackground = 0;

  // Called by libvterm while it works through fed bytes; user is the Impl given at registration.
  // Properties not kept here are accepted and ignored.
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    Impl* self = static_cast<Impl*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->alternate = value->boolean != 0;
    if (prop == VTERM_PROP_TITLE && value->string != nullptr) self->title = value->string;
    return 1;
  }

  // What libvterm leaves to its user: xterm's title stack, CSI 22 ; 0 or 2
  // t to save the window title and CSI 23 ; 0 or 2 t to put it back.
  static int UnrecognisedCsi(const char* leader, const long args[], int argcount, const char*, char command,
                             void* user) {
    Impl* self = static_cast<Impl*>(user);
    // A leader marks a private sequence, which is another command even when it ends in t.
    // Returning 0 tells libvterm that the sequence was not handled.
    if (command != 't' || leader != nullptr || argcount < 1) return 0;
    // A missing second argument counts as 0, so a bare CSI 22 t saves the title too.
    const long which = argcount > 1 ? CSI_ARG_OR(args[1], 0) : 0;
    if (which != 0 && which != 2) return 0;
    if (CSI_ARG(args[0]) == 22) self->savedTitles.push_back(self->title);
    // Restoring with nothing saved leaves the title as it is.
    if (CSI_ARG(args[0]) == 23 && !self->savedTitles.empty()) {
      self->title = self->savedTitles.back();
      self->savedTitles.pop_back();
    }
    return 1;
  }

  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    // VTermPos takes the row first and counts from 0, so column 5 of row 2 is {1, 4}.
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
};

namespace {

// A colour as a PC colour number: indexed 0-15 directly, the defaults as
// given, anything else -1.
int PcColour(const VTermColor& colour, int defaultColour) {
  // The default flags sit beside the colour's ordinary type, so they are tested first; otherwise a
  // default colour would be read as a set one.
  if ((colour.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) != 0) return defaultColour;
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
  const int index = colour.indexed.idx;
  // The low three bits are reordered and the bright bit is kept: ANSI 9, bright red, becomes 4 + 8
  // = 12.
  return kAnsiToPc[index & 7] + (index & 8);
}

struct CellColours {
  int foreground, background;
};

CellColours ColoursOf(const VTermScreenCell& cell, int defaultForeground, int defaultBackground) {
  CellColours c{PcColour(cell.fg, defaultForeground), PcColour(cell.bg, defaultBackground)};
  // Bold is applied before the swap, because it brightens the colour the text was given. Bold and
  // reversed 7 on 0 therefore becomes 15 on 0 and then reads as 0 on 15. Colours already bright,
  // and -1, stay as they are.
  if (cell.attrs.bold && c.foreground >= 0 && c.foreground < 8) c.foreground += 8;
  if (cell.attrs.reverse) std::swap(c.foreground, c.background);
  return c;
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns) : impl_(std::make_unique<Impl>()), rows_(rows), columns_(columns) {
  impl_->vt = vterm_new(rows, columns);
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  // Static because libvterm keeps the pointer to the table, not a copy of it.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Impl::SetTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(impl_->screen, &callbacks, impl_.get());
  static const VTermParserCallbacks fallbacks = [] {
    VTermParserCallbacks c{};
    c.csi = &Impl::UnrecognisedCsi;
    return c;
  }();
  vterm_state_set_unrecognised_fallbacks(vterm_obtain_state(impl_->vt), &fallbacks, impl_.get());
  // Without this libvterm has no second buffer and does not report the switch, so
  // AlternateScreen() would stay false.
  vterm_screen_enable_altscreen(impl_->screen, 1);
  // Comes after the callbacks are set, so that the properties the reset establishes reach Impl.
  vterm_screen_reset(impl_->screen, 1);
}

// Frees the screen and state layers too; they belong to the VTerm.
VtermScreen::~VtermScreen() { vterm_free(impl_->vt); }

// The bytes may end inside a sequence or a UTF-8 character: libvterm keeps its parser state until
// the next call.
void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(impl_->vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(impl_->screen);
}

void VtermScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(impl_->vt, rows, columns);
}

char32_t VtermScreen::CharAt(int column, int row) const {
  const char32_t ch = impl_->Cell(column, row).chars[0];
  return ch == 0 ? U' ' : ch;
}

int VtermScreen::ForegroundAt(int column, int row) const {
  return ColoursOf(impl_->Cell(column, row), impl_->defaultForeground, impl_->defaultBackground).foreground;
}
int VtermScreen::BackgroundAt(int column, int row) const {
  return ColoursOf(impl_->Cell(column, row), impl_->defaultForeground, impl_->defaultBackground).background;
}

// The defaults are applied when a cell is read, so cells written earlier change their reading too.
void VtermScreen::SetDefaultColours(int foreground, int background) {
  impl_->defaultForeground = foreground;
  impl_->defaultBackground = background;
}
bool VtermScreen::BlinkAt(int column, int row) const { return impl_->Cell(column, row).attrs.blink != 0; }

int VtermScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}

int VtermScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

bool VtermScreen::CursorVisible() const { return impl_->cursorVisible; }
std::string VtermScreen::Title() const { return impl_->title; }
bool VtermScreen::AlternateScreen() const { return impl_->alternate; }

// libvterm reads ESC [ s as the setting of left and right margins, which
// homes the cursor, and ignores ESC [ u; a caller's terminal takes them as
// saving and restoring the cursor position (and nothing else: the colours
// stay as they are, unlike ESC 7 and ESC 8). So both are carried out here.
void VtermScreen::FeedCp437(std::string_view bytes) { FeedCallerStream(bytes, true); }

void VtermScreen::FeedUtf8Caller(std::string_view bytes) { FeedCallerStream(bytes, false); }

void VtermScreen::FeedCallerText(std::string_view bytes, bool cp437) {
  if (cp437) {
    FeedCp437Text(bytes);
  } else {
    Feed(bytes);
  }
}

// Splits the stream at each save and restore. On a fresh terminal, "AB", save, "CD", restore, "E"
// saves column 3, writes C and D, returns to column 3 and overwrites C, leaving "ABED".
void VtermScreen::FeedCallerStream(std::string_view bytes, bool cp437) {
  const std::string stream = std::exchange(heldCp437_, {}) + std::string(bytes);
  const std::string_view save = "\x1b[s", restore = "\x1b[u";
  std::size_t textStart = 0;
  for (std::size_t at = stream.find('\x1b'); at != std::string::npos; at = stream.find('\x1b', at + 1)) {
    const std::string_view rest = std::string_view(stream).substr(at);
    // Only ESC or ESC [ at the very end can match here. Save and restore differ in their last byte
    // alone, so testing against save covers both.
    if (rest.size() < save.size() && save.starts_with(rest)) {
      heldCp437_ = rest;
      break;
    }
    if (rest.starts_with(save) || rest.starts_with(restore)) {
      // The text before the sequence must reach the terminal first, as the cursor position to save
      // depends on it.
      FeedCallerText(std::string_view(stream).substr(textStart, at - textStart), cp437);
      if (rest.starts_with(save)) {
        savedColumn_ = CursorColumn();
        savedRow_ = CursorRow();
      } else {
        Feed("\x1b[" + std::to_string(savedRow_) + ";" + std::to_string(savedColumn_) + "H");
      }
      textStart = at + save.size();
    }
  }
  // Leaves out the held bytes, which the next feed puts in front of its own: "AB" followed by ESC
  // [ feeds just "AB".
  const std::size_t textEnd = stream.size() - heldCp437_.size();
  FeedCallerText(std::string_view(stream).substr(textStart, textEnd - textStart), cp437);
}

// Bytes below 80h, ESC among them, pass unchanged, so control sequences still work; B3h becomes
// the three bytes of U+2502.
void VtermScreen::FeedCp437Text(std::string_view bytes) {
  std::string utf8;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80)
      utf8.push_back(c);
    else
      utf8 += pc::Cp437ToUtf8(byte);
  }
  Feed(utf8);
}

int VtermScreen::Cp437At(int column, int row) const { return pc::UnicodeToCp437(CharAt(column, row)); }

// Bit 7 is blink, so a bright background keeps only its low three bits. Yellow (14) on blue (1),
// blinking, gives 0Eh + 10h + 80h = 9Eh. A colour of -1 becomes 15 as foreground and 7 as
// background.
std::uint8_t VtermScreen::AttributeAt(int column, int row) const {
  const int foreground = ForegroundAt(column, row) & 0x0F;
  const int background = BackgroundAt(column, row) & 0x07;
  return static_cast<std::uint8_t>(foreground | background << 4 | (BlinkAt(column, row) ? 0x80 : 0));
}

std::string VtermScreen::RowText(int row) const {
  std::string text;
  std::size_t used = 0;
  for (int column = 1; column <= columns_; ++column) {
    AppendUtf8(text, CharAt(column, row));
    // Counts bytes, not columns, so the cut falls after the last visible character however long
    // its UTF-8 is.
    if (CharAt(column, row) != U' ') used = text.size();
  }
  text.resize(used);
  return text;
}

pc::TextScreen ScreenOf(const VtermScreen& terminal) {
  pc::TextScreen screen;
  for (int row = 1; row <= pc::kScreenRows; ++row) {
    for (int column = 1; column <= pc::kScreenColumns; ++column) {
      const int glyph = terminal.Cp437At(column, row);
      // Cast to a byte, -1 would be 255, which passes for a blank.
      screen.cells[row - 1][column - 1] = {static_cast<std::uint8_t>(glyph < 0 ? '?' : glyph),
                                           terminal.AttributeAt(column, row)};
    }
  }
  return screen;
}

std::string DifferencesFromScreen(const VtermScreen& terminal, const pc::TextScreen& screen, int firstRow, int lastRow,
                                  bool charactersOnly) {
  constexpr int kMostReported = 8;
  std::string report;
  int reported = 0;
  const int rows = std::min(lastRow, terminal.Rows());
  const int columns = std::min(pc::kScreenColumns, terminal.Columns());
  for (int row = firstRow; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const pc::Cell& want = screen.cells[row - 1][column - 1];
      const int shown = terminal.Cp437At(column, row);
      const bool blank = BlankGlyph(want.ch);
      bool same = blank ? BlankGlyph(shown) : shown == want.ch;
      if (!charactersOnly) {
        // The wanted background is 0-7, so a bright one shown by the terminal always counts as a
        // difference.
        same = same && terminal.BackgroundAt(column, row) == ((want.attr >> 4) & 7) &&
               terminal.BlinkAt(column, row) == ((want.attr & 0x80) != 0);
        if (!blank) same = same && terminal.ForegroundAt(column, row) == (want.attr & 0x0F);
      }
      // Past the limit further differences are dropped, but the report is already non-empty, so
      // the result still says that the screens differ.
      if (same || reported == kMostReported) continue;
      ++reported;
      char line[160];
      std::snprintf(line, sizeof line,
                    "row %d column %d: wanted %s attribute %02Xh, terminal shows %s (fg %d bg %d%s)\n", row, column,
                    pc::Cp437ToUtf8(want.ch).c_str(), want.attr,
                    shown < 0 ? "?" : pc::Cp437ToUtf8(static_cast<std::uint8_t>(shown)).c_str(),
                    terminal.ForegroundAt(column, row), terminal.BackgroundAt(column, row),
                    terminal.BlinkAt(column, row) ? " blink" : "");
      report += line;
    }
  }
  return report;
}

}  // namespace testing_support
