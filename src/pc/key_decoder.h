#pragma once
// Turns the bytes a terminal sends for its keys into PC keys: an ordinary key
// is its code page 437 byte, an extended key is 0 followed by the PC scan
// code. A pure state machine: bytes go in, key bytes come out, and the caller
// says when the short wait after an incomplete sequence has passed (that is
// what tells ESC alone from ESC starting an Alt key or a cursor sequence).
#include <cstdint>
#include <string>

#include "pc/utf8.h"

namespace pc {

// How long the decoder may wait for the rest of a sequence.
inline constexpr unsigned kKeySequenceWaitMs = 40;

// Whose keys the decoder reads. The sysop's terminal (Local) sends UTF-8,
// Enter as CR or LF, Backspace as DEL, Alt keys as ESC and a letter and the
// keypad in application mode. The caller's bytes (Caller) are code page 437
// and the door reads them itself: they come through as they are, NUL aside.
// After the caller's ESC a byte that starts no sequence, or breaks one off,
// is that byte alone; parameters that outgrow any key give the sequence up at
// once; a sequence cut off by the wait gives back its bytes as keys (ESC [ 1
// the '1', ESC [ alone the '[', ESC O 1 the 'O' and the '1'); the keypad
// sends no keys.
enum class KeyMode : std::uint8_t { Local, Caller };

struct KeyDecoder {
  explicit KeyDecoder(KeyMode readsFrom = KeyMode::Local) : mode(readsFrom) {}
  KeyMode mode;
  enum class State : std::uint8_t { Ground, Utf8, Escape, Csi, Ss3, LinuxFunction };
  State state = State::Ground;
  // The parameter and intermediate bytes of the CSI or SS3 sequence so far.
  std::string params;
  bool overlong = false;  // the sequence outgrew any key and is dropped at its end
  Utf8Decoder utf8;
  bool lastWasCr = false;
  // The sysop's terminal sets the top bit of a key typed with Meta: a byte
  // 80h-FFh that forms no UTF-8 character (one that cannot start one, or a
  // lead byte that nothing continues) is Alt and the letter of its low
  // seven bits; UTF-8 characters stay what they are.
  bool eightBitMeta = false;
  std::uint8_t utf8Lead = 0;  // the lead byte, while no continuation byte has followed it
};

// Feeds one byte; the keys it completes are appended to keys.
void DecodeKeyByte(KeyDecoder& decoder, std::uint8_t byte, std::string& keys);

// The wait has passed with no further byte: a lone ESC is the ESC key; the
// sysop's ESC O is Alt-O, a lone UTF-8 lead byte an eight-bit meta key (see
// KeyDecoder) and any other incomplete sequence of the sysop's is dropped; the caller's gives back its bytes as keys
// (see KeyMode).
void DecodeKeyTimeout(KeyDecoder& decoder, std::string& keys);

// Whether the decoder holds an incomplete sequence (the wait applies).
bool KeyDecoderPending(const KeyDecoder& decoder);

}  // namespace pc
