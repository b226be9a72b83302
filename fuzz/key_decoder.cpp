// The key decoder, in the sysop's and in the caller's mode, on any byte
// stream with the sequence wait passing at any point: every key it gives is a
// PC key, and plain keys come through.
#include "pc/key_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz_check.h"
#include "pc/cp437.h"

namespace {

using fuzz::Require;

// The scan codes of the extended keys the decoder may give: Shift-Tab, the
// Alt letters, F1-F12 and the cursor and editing keys.
bool IsKnownScanCode(std::uint8_t scan) {
  constexpr std::uint8_t kScans[] = {15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
  if (std::find(std::begin(kScans), std::end(kScans), scan) != std::end(kScans)) return true;
  return (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50) ||
         (scan >= 59 && scan <= 68);
}

// Keys given by one step are whole: a 0 is always followed by its scan code.
void CheckKeys(const std::string& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '\0') continue;
    Require(i + 1 < keys.size(), "an extended key comes with its scan code");
    Require(IsKnownScanCode(static_cast<std::uint8_t>(keys[++i])), "an extended key has a PC scan code");
  }
}

void Feed(pc::KeyDecoder& decoder, std::uint8_t byte) {
  const bool ground = !pc::KeyDecoderPending(decoder);
  std::string keys;
  pc::DecodeKeyByte(decoder, byte, keys);
  CheckKeys(keys);
  if (ground && byte >= 0x20 && byte <= 0x7E && byte != 27)
    Require(keys == std::string(1, static_cast<char>(byte)), "a printable byte is its own key");
}

void PassWait(pc::KeyDecoder& decoder) {
  std::string keys;
  pc::DecodeKeyTimeout(decoder, keys);
  CheckKeys(keys);
  Require(!pc::KeyDecoderPending(decoder), "nothing is pending after the wait");
}

// A code page 437 character typed as its Unicode glyph in UTF-8 reads as
// that character.
void CheckTypedGlyph(std::uint8_t ch) {
  if (ch < 0x80) return;
  pc::KeyDecoder decoder;
  std::string keys;
  for (unsigned char b : pc::Cp437ToUtf8(ch)) pc::DecodeKeyByte(decoder, b, keys);
  Require(keys == std::string(1, static_cast<char>(ch)), "a typed glyph reads as its code page 437 byte");
}

// The bytes after the marker through one decoder; where the marker stands,
// the wait passes.
void DecodeAll(const std::uint8_t* data, std::size_t size, pc::KeyMode mode) {
  const std::uint8_t marker = data[0];
  pc::KeyDecoder decoder(mode);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == marker)
      PassWait(decoder);
    else
      Feed(decoder, data[i]);
  }
  PassWait(decoder);
}

}  // namespace

// The first byte is the marker; the rest go through the sysop's decoder and
// the caller's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  DecodeAll(data, size, pc::KeyMode::Local);
  DecodeAll(data, size, pc::KeyMode::Caller);
  for (std::size_t i = 1; i < size; ++i) CheckTypedGlyph(data[i]);
  return 0;
}
