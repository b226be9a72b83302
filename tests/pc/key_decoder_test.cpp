// The key decoder: terminal byte sequences in, PC keys out.
#include "pc/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/cp437.h"
#include "support/case_name.h"

namespace {

// "@" marks the point where the sequence wait passes with nothing more.
std::string Decode(const std::string& input, pc::KeyMode mode, bool eightBitMeta = false) {
  // A fresh decoder per call keeps a sequence left open by one row out of the next. As '@' is
  // taken for the wait, no row can test '@' as a typed key.
  pc::KeyDecoder decoder(mode);
  decoder.eightBitMeta = eightBitMeta;
  std::string keys;
  for (char c : input) {
    if (c == '@')
      pc::DecodeKeyTimeout(decoder, keys);
    else
      pc::DecodeKeyByte(decoder, static_cast<std::uint8_t>(c), keys);
  }
  return keys;
}

// An extended key is a 0 followed by its scan code, so Ext(72), the up arrow, is two bytes long.
// The 0 comes from the count constructor because a "\0" literal would make an empty string.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

constexpr pc::KeyMode kCaller = pc::KeyMode::Caller;

// Rows name only what departs from the defaults: local mode without eight-bit meta.
struct Case {
  const char* name;
  std::string input;
  std::string keys;
  pc::KeyMode mode = pc::KeyMode::Local;
  bool eightBitMeta = false;
};

class KeyTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTable, DecodesToPcKeys) {
  const Case& c = GetParam();
  EXPECT_EQ(Decode(c.input, c.mode, c.eightBitMeta), c.keys) << c.name;
}

// In local mode ESC c is Alt-C, scan code 46, while ESC before the wait is the key itself. With
// eight-bit meta the low seven bits name the letter: 0xFA is 'z' plus 0x80 and gives Alt-Z at
// once, since no UTF-8 character starts with it, but 0xE3 ('c') could start one and stays open
// until the wait or a byte that breaks it off. In caller mode a sequence cut off by the wait gives
// its parameters back, so ESC [12 yields "12", and after 17 digits the decoder has given up,
// leaving the final ~ as a key.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        Case{"plain text", "aZ1 ~", "aZ1 ~"}, Case{"ctrl keys stay control codes", "\x01\x11", "\x01\x11"},
        Case{"enter as CR", "\r", "\r"}, Case{"enter as LF", "\n", "\r"},
        Case{"CR LF is one enter, LF LF two", "\r\n\n", "\r\r"}, Case{"backspace as DEL and as BS", "\x7f\b", "\b\b"},
        Case{"tab", "\t", "\t"}, Case{"NUL never reads as an extended key", std::string("a\0b", 3), "ab"},
        Case{"ESC alone after the wait", "\x1b@", "\x1b"}, Case{"ESC not yet resolved without the wait", "\x1b", ""},
        Case{"ESC ESC: the first is a key", "\x1b\x1b@", "\x1b\x1b"},
        Case{"ESC then a digit within the wait",
             "\x1b"
             "5",
             "\x1b"
             "5"},
        Case{"Alt-C",
             "\x1b"
             "c",
             Ext(46)},
        Case{"Alt-H", "\x1bh", Ext(35)}, Case{"Alt-K upper case", "\x1bK", Ext(37)}, Case{"Alt-Z", "\x1bz", Ext(44)},
        Case{"Alt-Q, Alt-P, Alt-A, Alt-L, Alt-M",
             "\x1bq\x1bp\x1b"
             "a\x1bl\x1bm",
             Ext(16) + Ext(25) + Ext(30) + Ext(38) + Ext(50)},
        Case{"Alt-O is ESC O with nothing after it", "\x1bO@", Ext(24)},
        Case{"arrows, normal cursor mode", "\x1b[A\x1b[B\x1b[C\x1b[D", Ext(72) + Ext(80) + Ext(77) + Ext(75)},
        Case{"arrows, application cursor mode", "\x1bOA\x1bOB\x1bOC\x1bOD", Ext(72) + Ext(80) + Ext(77) + Ext(75)},
        Case{"arrows with modifiers read as plain", "\x1b[1;5A\x1b[1;2D", Ext(72) + Ext(75)},
        Case{"home and end, letter forms", "\x1b[H\x1b[F\x1bOH\x1bOF", Ext(71) + Ext(79) + Ext(71) + Ext(79)},
        Case{"home and end, tilde forms", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", Ext(71) + Ext(79) + Ext(71) + Ext(79)},
        Case{"insert delete pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", Ext(82) + Ext(83) + Ext(73) + Ext(81)},
        Case{"delete with a modifier", "\x1b[3;5~", Ext(83)},
        Case{"F1-F4, SS3 forms", "\x1bOP\x1bOQ\x1bOR\x1bOS", Ext(59) + Ext(60) + Ext(61) + Ext(62)},
        Case{"F1-F4, tilde forms", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", Ext(59) + Ext(60) + Ext(61) + Ext(62)},
        Case{"F3 with a modifier", "\x1b[1;2R", Ext(61)},
        Case{"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
             Ext(63) + Ext(64) + Ext(65) + Ext(66) + Ext(67) + Ext(68)},
        Case{"F11 F12", "\x1b[23~\x1b[24~", Ext(133) + Ext(134)},
        Case{"Linux console F1 and F5", "\x1b[[A\x1b[[E", Ext(59) + Ext(63)}, Case{"shift-tab", "\x1b[Z", Ext(15)},
        Case{"unknown tilde key dropped whole", "\x1b[99~x", "x"}, Case{"unknown final dropped whole", "\x1b[5Xy", "y"},
        Case{"mouse report dropped whole", "\x1b[<0;12;5Mz", "z"},
        Case{"bracketed paste markers dropped, text kept", "\x1b[200~hi\x1b[201~", "hi"},
        Case{"runaway parameters dropped at their end", "\x1b[" + std::string(40, '1') + "~k", "k"},
        Case{"incomplete CSI dropped at the wait", "\x1b[1@", ""},
        Case{"ESC inside a sequence starts a new one", "\x1b[1\x1b[A", Ext(72)},
        Case{"control byte inside a sequence is kept", "\x1b[1\r", "\r"},
        Case{"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", "\r09+"},
        Case{"UTF-8 box characters back to code page 437", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "\xc9\xcd\xbb"},
        Case{"UTF-8 letters and signs", "\xc3\xa9\xc2\xa3\xcf\x80", "\x82\x9c\xe3"},
        Case{"UTF-8 smiley to its control-range code", "\xe2\x98\xba", "\x01"},
        Case{"UTF-8 without a code page 437 form dropped",
             "\xe2\x82\xac"
             "a",
             "a"},
        Case{"broken UTF-8 dropped, next byte kept",
             "\xc3"
             "a\x80"
             "b",
             "ab"},
        Case{"overlong UTF-8 dropped",
             "\xc0\x80\xe0\x80\x81"
             "c",
             "c"},
        // A terminal that sets the top bit for Meta (xterm without mode 1036
        // outside a UTF-8 locale): a byte that forms no UTF-8 character.
        Case{"eight-bit meta: Alt-Z, and Alt-C, Alt-H, Alt-K as lone lead bytes", "\xfa\xe3@\xe8@\xeb@",
             Ext(44) + Ext(46) + Ext(35) + Ext(37), pc::KeyMode::Local, true},
        Case{"eight-bit meta: a lead byte broken off by the next key", "\xe8x\xc1", Ext(35) + "x" + Ext(30),
             pc::KeyMode::Local, true},
        Case{"eight-bit meta: UTF-8 characters stay", "\xc3\xa9\xc3\xba", "\x82\xa3", pc::KeyMode::Local, true},
        Case{"eight-bit meta: no letter in the low bits, no key", "\xb1\xa0\xdb@", "", pc::KeyMode::Local, true},
        Case{"without eight-bit meta such bytes are dropped", "\xfa\xe3@\xe8x", "x"},
        // The caller's bytes: code page 437 as sent, the door reads CR, LF
        // and DEL itself.
        Case{"caller bytes come as they are", "\r\n\x7f\b\xc3\xa9\xb3", "\r\n\x7f\b\xc3\xa9\xb3", kCaller},
        Case{"caller NUL dropped", std::string("a\0b", 3), "ab", kCaller},
        Case{"caller ESC alone after the wait", "\x1b@", "\x1b", kCaller},
        Case{"caller ESC and a letter is the letter, no Alt key", "\x1bx\x1bq", "xq", kCaller},
        Case{"caller ESC ESC is one ESC",
             "\x1b\x1b"
             "a",
             "\x1b"
             "a",
             kCaller},
        Case{"caller ESC and a control byte is the byte", "\x1b\r\x1b\x7f", "\r\x7f", kCaller},
        Case{"caller introducers alone after the wait", "\x1b[@\x1bO@", "[O", kCaller},
        Case{"caller cursor and editing keys", "\x1b[A\x1bOD\x1b[3~\x1b[1;5C\x1b[K\x1bOP",
             Ext(72) + Ext(75) + Ext(83) + Ext(77) + Ext(79) + Ext(59), kCaller},
        Case{"caller keypad keys are no keys", "\x1bOM\x1bOp\x1bOy", "", kCaller},
        Case{"caller sequence cut off after parameters gives them back", "\x1b[12@\x1b[?25@", "12?25", kCaller},
        Case{"caller SS3 cut off gives back O and its parameters", "\x1bO1@", "O1", kCaller},
        Case{"caller byte breaking a sequence off is the key", "\x1b[1\r\x1b[1\x1b\x1bO\x7f", "\r\x1b\x7f", kCaller},
        Case{"caller runaway parameters given up at once", "\x1b[" + std::string(17, '1') + "~", "~", kCaller},
        Case{"caller Linux console sequence ends with any byte or the wait", "\x1b[[A\x1b[[\rx\x1b[[@", Ext(59) + "x[",
             kCaller}),
    testing_support::NamedByName());

// Pending tells whether the wait still matters: after ESC and after '[' more bytes may follow,
// while the final 'A' closes the sequence and hands out the key.
TEST(KeyDecoder, PendingOnlyInsideASequence) {
  pc::KeyDecoder decoder;
  std::string keys;
  EXPECT_FALSE(pc::KeyDecoderPending(decoder));
  pc::DecodeKeyByte(decoder, 0x1b, keys);
  EXPECT_TRUE(pc::KeyDecoderPending(decoder));
  pc::DecodeKeyByte(decoder, '[', keys);
  EXPECT_TRUE(pc::KeyDecoderPending(decoder));
  pc::DecodeKeyByte(decoder, 'A', keys);
  EXPECT_FALSE(pc::KeyDecoderPending(decoder));
  EXPECT_EQ(keys, Ext(72));
}

// Whatever arrives, the decoder never hands out a lone 0 (which would read
// as an extended key) and never a scan code without its 0.
TEST(KeyDecoder, RandomBytesGiveWellFormedKeys) {
  for (const pc::KeyMode mode : {pc::KeyMode::Local, kCaller}) {
    // The seed starts over for each mode, so both see the same bytes.
    unsigned seed = 12345;
    for (int round = 0; round < 200; ++round) {
      // Each round of 64 bytes starts from a decoder with no open sequence; within the round
      // sequences may run on from byte to byte.
      pc::KeyDecoder decoder(mode);
      std::string keys;
      for (int i = 0; i < 64; ++i) {
        seed = seed * 1103515245 + 12345;
        // The byte is taken from bits 16 to 23, as the low bits of such a generator repeat after a
        // short period.
        const auto byte = static_cast<std::uint8_t>(seed >> 16);
        // 0xFF stands for the wait here, which mixes time-outs in at random places; the byte 0xFF
        // itself is therefore not fed in.
        if (byte == 0xFF)
          pc::DecodeKeyTimeout(decoder, keys);
        else
          pc::DecodeKeyByte(decoder, byte, keys);
      }
      // A last wait settles a sequence still open, so that whatever it gives back is checked too.
      pc::DecodeKeyTimeout(decoder, keys);
      // A 0 and the byte after it are stepped over together, so that the scan code is not examined
      // as a key of its own. For the keys 'a', 0, 72 the walk looks at indexes 0 and 1 and then
      // ends.
      for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k] != '\0') continue;
        ASSERT_LT(k + 1, keys.size()) << "extended key without its scan code";
        ++k;
      }
    }
  }
}

// The round trip holds only if no two of the 255 glyphs share a code point. Byte 0 is left out
// because it is shown as a space, just as byte 32 is, and a lookup from a space can give only one
// of them.
TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int byte = 1; byte < 256; ++byte)
    EXPECT_EQ(pc::UnicodeToCp437(pc::Cp437Glyph(static_cast<std::uint8_t>(byte))), byte) << byte;
  EXPECT_EQ(pc::Cp437ToUtf8(0), " ");
  // Codes below 32 come out as their pictures here, a triangle for 16 and an arrow for 27, not as
  // control bytes.
  EXPECT_EQ(pc::Cp437ToUtf8(16), "\u25BA");
  EXPECT_EQ(pc::Cp437ToUtf8(27), "\u2190");
  EXPECT_EQ(pc::Cp437ToUtf8(0xDB), "\u2588");
  // The euro sign has no place in code page 437; -1 lies outside 0 to 255 and cannot be taken for
  // a byte.
  EXPECT_EQ(pc::UnicodeToCp437(U'\u20AC'), -1);
}

}  // namespace
