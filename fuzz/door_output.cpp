// Door output with pipe codes and colour changes to both sides. Any stream
// of calls runs without fault; for texts without ESC and the colours the
// program uses, the caller's byte stream, rendered by the same interpreter,
// gives the picture of the local screen, and a pipe-coded text reaches the
// caller without its codes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/line/fossil_driver.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "screen/ansi.h"
#include "screen/console.h"
#include "terminal/output.h"

namespace {

using fuzz::Require;

// A FOSSIL driver that takes every byte sent and reports a carrier.
class CapturingFossil : public host::line::FossilDriver {
 public:
  void Call(pc::Registers& regs) override {
    if (regs.ah() == 0x0B) {
      sent.push_back(static_cast<char>(regs.al()));
      regs.ax = 1;
    } else if (regs.ah() == 0x03) {
      regs.ax = 0x6088;
    } else if (regs.ah() == 0x04) {
      regs.ax = 0x1954;
    }
  }
  std::string sent;
};

CapturingFossil fossil;

// Reads the calls from the fuzz input; past its end every read gives 0.
struct Script {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next = 0;
  // Texts without ESC and colours in the ranges the program uses.
  bool faithful = false;

  bool More() const { return next < size; }
  std::uint8_t Byte() { return next < size ? data[next++] : 0; }
  std::string Text() {
    std::string text;
    for (std::uint8_t n = Byte(); n > 0 && More(); --n) {
      const char c = static_cast<char>(Byte());
      text.push_back(faithful && c == 27 ? 'E' : c);
    }
    return text;
  }
};

std::string WithoutNuls(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\0') out.push_back(c);
  return out;
}

// The characters of a text that no three-character window "|", any, digit
// covers: what the caller sees of a pipe-coded text.
std::string VisibleText(std::string_view t) {
  auto codeAt = [&](std::size_t j) { return j + 2 < t.size() && t[j] == '|' && t[j + 2] >= '0' && t[j + 2] <= '9'; };
  std::string visible;
  for (std::size_t i = 0; i < t.size(); ++i) {
    bool hidden = false;
    for (std::size_t back = 0; back <= 2 && back <= i; ++back) hidden = hidden || codeAt(i - back);
    if (!hidden && t[i] != '\0') visible.push_back(t[i]);
  }
  return visible;
}

// The sent bytes without the ESC [ digits-and-semicolons final sequences.
std::string WithoutSequences(std::string_view sent) {
  std::string out;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != 27) {
      out.push_back(sent[i]);
      continue;
    }
    Require(i + 1 < sent.size() && sent[i + 1] == '[', "a sequence to the caller starts with ESC [");
    i += 2;
    while (i < sent.size() && ((sent[i] >= '0' && sent[i] <= '9') || sent[i] == ';')) ++i;
    Require(i < sent.size(), "a sequence to the caller is complete");
  }
  return out;
}

void PrintText(Script& script, bool withLineEnd) {
  const std::string text = script.Text();
  const std::size_t before = fossil.sent.size();
  if (withLineEnd)
    terminal::DoorPrintLn(text);
  else
    terminal::DoorPrint(text);
  if (script.faithful && !kit::CallerInfo.localMode && !withLineEnd)
    Require(WithoutSequences(std::string_view(fossil.sent).substr(before)) == VisibleText(text),
            "the caller gets a pipe-coded text without its codes");
}

void WriteText(Script& script) {
  const std::string text = script.Text();
  const std::size_t before = fossil.sent.size();
  terminal::DoorWrite(text);
  if (!kit::CallerInfo.localMode)
    Require(fossil.sent.substr(before) == WithoutNuls(text), "DoorWrite sends the text byte for byte");
}

void ChangeForeground(Script& script) {
  const std::uint8_t colour = script.faithful ? script.Byte() % 16 : script.Byte();
  terminal::SetForeground(colour);
  if (script.faithful) Require(terminal::CurrentForeground() == colour, "the foreground is the one set");
}

void ChangeBackground(Script& script) {
  const std::uint8_t colour = script.faithful ? script.Byte() % 8 : script.Byte();
  terminal::SetBackground(colour);
  if (script.faithful) Require(terminal::CurrentBackground() == colour, "the background is the one set");
}

void MoveCursor(Script& script) {
  std::uint8_t column = script.Byte();
  std::uint8_t row = script.Byte();
  if (script.faithful && column == 0) column = 1;
  if (script.faithful && row == 0) row = 1;
  terminal::DoorGotoXY(column, row);
}

void OtherCall(Script& script) {
  const std::uint8_t arg = script.Byte();
  switch (arg % 7) {
    case 0: terminal::DoorClearScreen(); break;
    case 1: terminal::SaveCursor(); break;
    case 2: terminal::RestoreCursor(); break;
    case 3: terminal::DoorNewLine(); break;
    case 4: terminal::DoorBell(); break;
    case 5: terminal::CursorLeft(static_cast<std::uint8_t>(arg / 7)); break;
    default: terminal::CursorRight(static_cast<std::uint8_t>(arg / 7)); break;
  }
}

void RunCall(Script& script) {
  switch (script.Byte() % 7) {
    case 0: PrintText(script, false); break;
    case 1: PrintText(script, true); break;
    case 2: WriteText(script); break;
    case 3: ChangeForeground(script); break;
    case 4: ChangeBackground(script); break;
    case 5: MoveCursor(script); break;
    default: OtherCall(script); break;
  }
}

void StartScreen(int bottom) {
  pc::ResetScreen();
  screen::AnsiInit();
  screen::ConsoleSetWindow(1, 1, pc::kScreenColumns, bottom);
}

// Renders what the caller got on a fresh screen and compares it with the
// local one.
void CheckCallerPicture(int bottom) {
  const pc::TextScreen local = pc::Screen();
  const std::uint8_t localAttribute = screen::TextAttribute;
  StartScreen(bottom);
  screen::AnsiWrite(fossil.sent);
  const pc::TextScreen& caller = pc::Screen();
  Require(std::memcmp(caller.cells, local.cells, sizeof local.cells) == 0, "the caller sees the local picture");
  Require(caller.cursorColumn == local.cursorColumn && caller.cursorRow == local.cursorRow,
          "the caller's cursor stands where the local one does");
  Require(screen::TextAttribute == localAttribute, "the caller's colour is the local colour");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  host::line::SetFossilDriver(&fossil);
  return 0;
}

// The first byte: bit 0 local mode, bit 1 faithful calls, bit 2 the status
// bar's window (rows 1-24). Then the calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Script script{data, size};
  const std::uint8_t flags = script.Byte();
  script.faithful = (flags & 2) != 0;
  const int bottom = (flags & 4) != 0 ? pc::kScreenRows - 1 : pc::kScreenRows;
  kit::ResetDoorRecords();
  kit::CallerInfo.localMode = (flags & 1) != 0;
  fossil.sent.clear();
  StartScreen(bottom);
  while (script.More()) RunCall(script);
  if (kit::CallerInfo.localMode) Require(fossil.sent.empty(), "a local door sends nothing");
  if (script.faithful && !kit::CallerInfo.localMode) CheckCallerPicture(bottom);
  return 0;
}
