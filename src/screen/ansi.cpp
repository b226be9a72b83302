#include "screen/ansi.h"

#include <array>
#include <cstring>

#include "pc/colour.h"
#include "pc/pc_keys.h"
#include "screen/console.h"

namespace screen {

namespace {

using pc::kEsc;

constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kStartAttribute = 3;
// Slots that digits can reach; later parameters pile up in the last one.
constexpr std::uint8_t kFilledSlots = 10;

AnsiInterpreter ansi;

// Attribute bits of the ANSI colours 30-47 (black, red, green, yellow, blue,
// magenta, cyan, white) in PC colour order; 38 and 39 give black.
constexpr std::array<std::uint8_t, 18> ansiColorTable = [] {
  std::array<std::uint8_t, 18> table{};
  for (std::uint8_t colour = 0; colour < 8; ++colour) {
    table[colour] = pc::PcColour(colour);
    table[10 + colour] = static_cast<std::uint8_t>(pc::PcColour(colour) << 4);
  }
  return table;
}();
static_assert(ansiColorTable[1] == 0x04 && ansiColorTable[8] == 0x00 && ansiColorTable[9] == 0x00 &&
              ansiColorTable[14] == 0x10);

std::uint8_t Param(int slot) { return ansi.ansiParams[slot - 1]; }
// Moves and positions read an empty parameter as 1.
int ParamOrOne(int slot) { return Param(slot) == 0 ? 1 : Param(slot); }

std::uint8_t Reversed(std::uint8_t a) {
  return static_cast<std::uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
}

std::uint8_t WithGraphicsParameter(std::uint8_t a, std::uint8_t p) {
  if (p >= 30 && p <= 37) return static_cast<std::uint8_t>((a & 0xF8) | ansiColorTable[p - 30]);
  if (p >= 38 && p <= 47) return static_cast<std::uint8_t>((a & 0x8F) | ansiColorTable[p - 30]);
  switch (p) {
    case 0: return 0x07;
    case 1: return a | 0x08;
    case 4: return static_cast<std::uint8_t>((a & 0xF8) | 0x01);
    case 5: return a | 0x80;
    case 7: return Reversed(a);
    case 8: return a & 0x88;
    default: return a;
  }
}

void ApplyGraphicsParameters() {
  for (int slot = 1; slot <= ansi.paramCount; ++slot) TextAttribute = WithGraphicsParameter(TextAttribute, Param(slot));
}

// Relative moves go only where the window has room; ConsoleGotoXY refuses
// everything else.
void MoveCursorBy(int columns, int rows) { ConsoleGotoXY(ConsoleWhereX() + columns, ConsoleWhereY() + rows); }

void SaveCursor() {
  ansi.savedColumn = static_cast<std::uint8_t>(ConsoleWhereX());
  ansi.savedRow = static_cast<std::uint8_t>(ConsoleWhereY());
}

void StartParameters() {
  ansi.ansiState = AnsiState::Parameters;
  ansi.paramCount = 1;
  ansi.ansiParams.fill(0);
}

void AddDigit(std::uint8_t digit) {
  std::uint8_t& slot = ansi.ansiParams[ansi.paramCount - 1];
  slot = static_cast<std::uint8_t>(slot * 10 + digit);
}

// Carries out a final character; false when ch is not one.
bool ApplyFinal(std::uint8_t ch) {
  switch (ch) {
    case ';':
      if (ansi.paramCount < kFilledSlots) ++ansi.paramCount;
      return true;
    case 'A': MoveCursorBy(0, -ParamOrOne(1)); break;
    case 'B': MoveCursorBy(0, ParamOrOne(1)); break;
    case 'C': MoveCursorBy(ParamOrOne(1), 0); break;
    case 'D': MoveCursorBy(-ParamOrOne(1), 0); break;
    case 'H':
    case 'f': ConsoleGotoXY(ParamOrOne(2), ParamOrOne(1)); break;
    case 'J':
      if (Param(1) == 2) ConsoleClearWindow();
      break;
    case 'K': ConsoleClearToEol(); break;
    case 'm': ApplyGraphicsParameters(); break;
    case 's': SaveCursor(); break;
    case 'u': ConsoleGotoXY(ansi.savedColumn, ansi.savedRow); break;
    default: return false;
  }
  ansi.ansiState = AnsiState::Text;
  return true;
}

void PutInText(std::uint8_t ch) {
  if (ch == kEsc)
    ansi.ansiState = AnsiState::Escape;
  else
    ConsolePutChar(ch);
}

void PutInEscape(std::uint8_t ch) {
  if (ch == '[') {
    StartParameters();
  } else if (ch == kFormFeed) {
    TextAttribute = kStartAttribute;
    ConsoleClearWindow();
    ansi.ansiState = AnsiState::Text;
  } else if (ch == kEsc) {
    // The earlier ESC was no sequence; the new one may start one.
    ConsolePutChar(kEsc);
  } else {
    ConsolePutChar(kEsc);
    ConsolePutChar(ch);
    ansi.ansiState = AnsiState::Text;
  }
}

void PutInParameters(std::uint8_t ch) {
  if (ch == kEsc) {
    ConsolePutChar(kEsc);
    ConsolePutChar('[');
    ansi.ansiState = AnsiState::Escape;
  } else if (ch >= '0' && ch <= '9') {
    AddDigit(static_cast<std::uint8_t>(ch - '0'));
  } else if (ch != '?' && !ApplyFinal(ch)) {
    // Anything else ends the sequence unseen and without effect.
    ansi.ansiState = AnsiState::Text;
  }
}

}  // namespace

void AnsiInit() {
  ansi = AnsiInterpreter{};
  TextAttribute = kStartAttribute;
}

void AnsiPutChar(std::uint8_t ch) {
  switch (ansi.ansiState) {
    case AnsiState::Text: PutInText(ch); break;
    case AnsiState::Escape: PutInEscape(ch); break;
    case AnsiState::Parameters: PutInParameters(ch); break;
  }
}

// Outside a sequence, the text up to the next ESC goes to the console in one
// piece.
void AnsiWrite(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    if (ansi.ansiState == AnsiState::Text) {
      const void* esc = std::memchr(bytes + i, kEsc, text.size() - i);
      run = esc != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(esc) - bytes) : text.size();
    }
    if (run > i) {
      ConsoleWriteText(bytes + i, run - i);
      i = run;
      continue;
    }
    AnsiPutChar(bytes[i++]);
  }
}

const AnsiInterpreter& AnsiCurrentState() { return ansi; }

void AnsiRestoreState(const AnsiInterpreter& state) { ansi = state; }

}  // namespace screen
