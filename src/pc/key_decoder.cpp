#include "pc/key_decoder.h"

#include <string_view>

#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace pc {

namespace {

using State = KeyDecoder::State;

// The longest run of parameter bytes a key's sequence has.
constexpr std::size_t kLongestParams = 16;

using namespace scan;

bool FromCaller(const KeyDecoder& d) { return d.mode == KeyMode::Caller; }

void Extended(std::string& keys, std::uint8_t scanCode) {
  keys.push_back('\0');
  keys.push_back(static_cast<char>(scanCode));
}

bool IsLetter(std::uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// The bytes of a CSI (ESC [) or SS3 (ESC O) sequence after its introducer:
// parameter and intermediate bytes (20h-3Fh), then one final byte (40h-7Eh).
bool IsSequenceParameter(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsSequenceFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// The first parameter of a sequence, 0 when there is none; -1 when the
// sequence is one no key sends (private markers, intermediate bytes).
int FirstParameter(std::string_view params) {
  int value = 0;
  for (char c : params) {
    if (c == ';') break;
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > 999) return -1;
  }
  return value;
}

// Cursor and editing keys by the final letter shared by CSI and SS3 forms
// (K, erase in line, is End on ANSI-BBS terminals).
int LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F':
    case 'K': return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return kF1 + (final - 'P');
    default: return -1;
  }
}

// ESC [ n ~ keys (VT220 style).
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4:
    case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 23: return kF11;
    case 24: return kF12;
    default: break;
  }
  if (n >= 11 && n <= 15) return kF1 + (n - 11);
  if (n >= 17 && n <= 21) return kF6 + (n - 17);
  return -1;
}

// The PC scan code of the key a terminal sends as this complete CSI or SS3
// sequence (cursor and editing keys, F1-F12, Shift-Tab); -1 when it is no
// key's.
int SequenceScanCode(bool ss3, std::string_view params, std::uint8_t final) {
  const int first = FirstParameter(params);
  if (first < 0) return -1;
  if (ss3) return LetterKey(final);
  if (final == '~') return TildeKey(first);
  if (first > 1) return -1;  // a modifier (ESC [ 1 ; 5 A) reads as the plain key
  return final == 'Z' ? kShiftTab : LetterKey(final);
}

// The keypad in application mode: Enter and * + , - . / 0-9. The sysop's
// only; the caller's are no keys.
void KeypadKey(std::uint8_t final, std::string& keys) {
  if (final == 'M')
    keys.push_back(static_cast<char>(kEnter));
  else if (final >= 'j' && final <= 'y')
    keys.push_back("*+,-./0123456789"[final - 'j']);
}

void Ss3Key(const KeyDecoder& d, std::uint8_t final, std::string& keys) {
  const int scanCode = SequenceScanCode(true, d.params, final);
  if (scanCode >= 0)
    Extended(keys, static_cast<std::uint8_t>(scanCode));
  else if (!FromCaller(d) && FirstParameter(d.params) >= 0)
    KeypadKey(final, keys);
}

// A byte with the top bit set that forms no UTF-8 character: with eight-bit
// meta, Alt and the letter of its low seven bits; otherwise, and for a
// byte whose low bits are no letter, nothing.
void EightBitMetaKey(const KeyDecoder& d, std::uint8_t b, std::string& keys) {
  const auto low = static_cast<std::uint8_t>(b & 0x7F);
  if (d.eightBitMeta && IsLetter(low)) Extended(keys, Alt(static_cast<char>(low | 0x20)));
}

// A UTF-8 lead byte that no continuation byte followed.
void LoneLeadByte(KeyDecoder& d, std::string& keys) {
  if (d.utf8Lead != 0) EightBitMetaKey(d, d.utf8Lead, keys);
  d.utf8Lead = 0;
}

// A byte of the sysop's that is no part of a sequence.
void LocalByte(KeyDecoder& d, std::uint8_t b, std::string& keys) {
  const bool afterCr = d.lastWasCr;
  d.lastWasCr = b == '\r';
  switch (b) {
    case '\r': keys.push_back(static_cast<char>(kEnter)); return;
    case '\n':
      if (!afterCr) keys.push_back(static_cast<char>(kEnter));  // LF alone is Enter; CR LF is one Enter
      return;
    case kDel: keys.push_back(static_cast<char>(kBackspace)); return;
    case 0: return;  // a NUL would read as the start of an extended key
    default: break;
  }
  if (b < 0x80) {
    keys.push_back(static_cast<char>(b));
  } else if (Utf8Start(d.utf8, b)) {
    d.state = State::Utf8;
    d.utf8Lead = b;
  } else {
    EightBitMetaKey(d, b, keys);
  }
}

// A byte of the caller's that is no part of a sequence: the byte itself,
// but for a NUL, which would read as the start of an extended key.
void CallerByte(std::uint8_t b, std::string& keys) {
  if (b != 0) keys.push_back(static_cast<char>(b));
}

void Ground(KeyDecoder& d, std::uint8_t b, std::string& keys) {
  if (b == kEsc) {
    d.lastWasCr = false;
    d.state = State::Escape;
  } else if (FromCaller(d)) {
    CallerByte(b, keys);
  } else {
    LocalByte(d, b, keys);
  }
}

void StartSequence(KeyDecoder& d, State state) {
  d.state = state;
  d.params.clear();
  d.overlong = false;
}

// A byte that cannot continue the sequence: the sequence is dropped and the
// byte counts on its own (a control key typed right after it is kept). The
// sysop's ESC starts the next sequence; the caller's is the ESC key.
void AbandonSequence(KeyDecoder& d, std::uint8_t b, std::string& keys) {
  d.state = State::Ground;
  if (FromCaller(d))
    CallerByte(b, keys);
  else
    Ground(d, b, keys);
}

// A runaway sequence from the caller is given up at once, so that the caller
// cannot hold the key wait in it; the sysop's is dropped at its end.
void CollectParameter(KeyDecoder& d, std::uint8_t b) {
  if (d.params.size() < kLongestParams)
    d.params.push_back(static_cast<char>(b));
  else if (FromCaller(d))
    d.state = State::Ground;
  else
    d.overlong = true;
}

// After the sysop's ESC: ESC again is the key, and the second ESC may start
// a sequence; ESC and a letter is an Alt key.
void LocalEscape(KeyDecoder& d, std::uint8_t b, std::string& keys) {
  if (b == kEsc) {
    keys.push_back(static_cast<char>(kEsc));
  } else if (IsLetter(b)) {
    Extended(keys, Alt(static_cast<char>(b | 0x20)));
    d.state = State::Ground;
  } else {
    keys.push_back(static_cast<char>(kEsc));
    AbandonSequence(d, b, keys);
  }
}

void Escape(KeyDecoder& d, std::uint8_t b, std::string& keys) {
  if (b == '[')
    StartSequence(d, State::Csi);
  else if (b == 'O')
    StartSequence(d, State::Ss3);
  else if (FromCaller(d))
    AbandonSequence(d, b, keys);  // the caller's ESC and another byte is that byte
  else
    LocalEscape(d, b, keys);
}

void Sequence(KeyDecoder& d, std::uint8_t b, std::string& keys) {
  if (IsSequenceParameter(b)) {
    CollectParameter(d, b);
    return;
  }
  if (!IsSequenceFinal(b)) {
    AbandonSequence(d, b, keys);
    return;
  }
  const State state = d.state;
  d.state = State::Ground;
  if (d.overlong) return;
  if (state == State::Csi && b == '[' && d.params.empty()) {
    d.state = State::LinuxFunction;  // the Linux console's F1-F5: ESC [ [ A to E
  } else if (state == State::Csi) {
    const int scanCode = SequenceScanCode(false, d.params, b);
    if (scanCode >= 0) Extended(keys, static_cast<std::uint8_t>(scanCode));
  } else {
    Ss3Key(d, b, keys);
  }
}

// The caller's byte after ESC [ [ ends the sequence whatever it is.
void LinuxFunction(KeyDecoder& d, std::uint8_t b, std::string& keys) {
  if (!IsSequenceFinal(b) && !FromCaller(d)) {
    AbandonSequence(d, b, keys);
    return;
  }
  d.state = State::Ground;
  if (b >= 'A' && b <= 'E') Extended(keys, static_cast<std::uint8_t>(kF1 + (b - 'A')));
}

void Utf8(KeyDecoder& d, std::uint8_t b, std::string& keys) {
  const Utf8Step step = Utf8Continue(d.utf8, b);
  if (step == Utf8Step::Invalid) {
    LoneLeadByte(d, keys);
    AbandonSequence(d, b, keys);
    return;
  }
  d.utf8Lead = 0;
  if (step == Utf8Step::More) return;
  d.state = State::Ground;
  if (d.utf8.codePoint < 0x80) return;  // an overlong form of a plain byte
  const int ch = UnicodeToCp437(d.utf8.codePoint);
  if (ch > 0) keys.push_back(static_cast<char>(ch));
}

// What the caller's incomplete sequence gives back once the wait has passed:
// the bytes after ESC [, or the '[' key when there are none; the 'O' of ESC O
// and the bytes after it; the second '[' of ESC [ [.
void GiveBackIncomplete(const KeyDecoder& d, std::string& keys) {
  if (d.state == State::Csi)
    keys += d.params.empty() ? "[" : d.params;
  else if (d.state == State::Ss3)
    keys += 'O' + d.params;
  else if (d.state == State::LinuxFunction)
    keys += '[';
}

}  // namespace

void DecodeKeyByte(KeyDecoder& decoder, std::uint8_t byte, std::string& keys) {
  switch (decoder.state) {
    case State::Ground: Ground(decoder, byte, keys); break;
    case State::Utf8: Utf8(decoder, byte, keys); break;
    case State::Escape: Escape(decoder, byte, keys); break;
    case State::Csi:
    case State::Ss3: Sequence(decoder, byte, keys); break;
    case State::LinuxFunction: LinuxFunction(decoder, byte, keys); break;
  }
}

void DecodeKeyTimeout(KeyDecoder& decoder, std::string& keys) {
  if (decoder.state == State::Escape)
    keys.push_back(static_cast<char>(kEsc));
  else if (FromCaller(decoder))
    GiveBackIncomplete(decoder, keys);
  else if (decoder.state == State::Ss3 && decoder.params.empty())
    Extended(keys, kAltO);
  else if (decoder.state == State::Utf8)
    LoneLeadByte(decoder, keys);
  decoder.state = State::Ground;
}

bool KeyDecoderPending(const KeyDecoder& decoder) { return decoder.state != State::Ground; }

}  // namespace pc
