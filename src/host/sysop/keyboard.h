#pragma once
// The local keyboard as the PC had it: whether a key is waiting, and reading
// one key; extended keys read as 0 and then the PC scan code.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "pc/key_decoder.h"

namespace host::sysop {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;
  // Waits for a key; 0 at once when none can come (the terminal is gone, or
  // a signal that ends waits has come).
  virtual std::uint8_t ReadKey() = 0;
};

bool LocalKeyWaiting();
std::uint8_t ReadLocalKey();

// Whether there is a local keyboard at all (a terminal, or a test double).
bool HasLocalKeyboard();

// Replaces the keyboard (tests); nullptr gives back the real one.
void SetKeyboard(Keyboard* keyboard);

// Headless console line input: one line from standard input without its line
// end, of at most capacity bytes (the rest of the line is read and dropped);
// false at the end of input, or when a signal that ends waits has come.
bool ReadStdinLine(std::string& line, std::size_t capacity);

// Keys typed at a watcher of the console, already PC keys: they are read as
// keys of the local keyboard.
void QueueLocalKeys(std::string_view keys);
// The same ahead of every key that waits: a node command from the shell
// (hang up, send back) acts at the door's next key wait.
void QueueLocalKeysFirst(std::string_view keys);

// Descriptor the idle wait polls for local keys, or -1 when there is none.
int KeyboardDescriptor();
// The idle wait found the descriptor readable: the next look takes the bytes in.
void KeyboardInputReady();
// Milliseconds left of the wait that tells the sysop's ESC from an Alt key;
// -1 when none is under way.
int KeySequenceWaitLeft();

// The keyboard's state: the keyboard a test put in place, the decoder of the
// terminal's bytes and the keys it has decoded, and when the terminal was
// last read and drawn for.
struct KeyboardState {
  Keyboard* installed = nullptr;
  pc::KeyDecoder decoder{pc::KeyMode::Local};
  std::deque<std::uint8_t> decodedKeys;
  std::int64_t lastByteTime = 0;
  std::int64_t lastBusyDraw = 0;
  std::int64_t lastTerminalLook = 0;
};
void ResetKeyboard();

}  // namespace host::sysop
