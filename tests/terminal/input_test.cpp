#include "terminal/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "host/line/fossil_driver.h"
#include "host/loop/dos.h"
#include "host/os/exit.h"
#include "kit/multitasker.h"
#include "kit/settings.h"
#include "pc/screen.h"
#include "support/dos_probe.h"
#include "support/running_door.h"
#include "terminal/output.h"

namespace {

using namespace host::line::fossil;

using namespace std::string_literals;
using testing_support::RecordingFossil;
using testing_support::RunningDoorTest;

// The names of the flags set, for readable failures.
std::string FlagsSet() {
  const terminal::KeyFlagsRecord& f = terminal::KeyFlags;
  std::string names;
  const std::pair<bool, const char*> flags[] = {{f.keyUp, "up"},
                                                {f.keyDown, "down"},
                                                {f.keyLeft, "left"},
                                                {f.keyRight, "right"},
                                                {f.keyHome, "home"},
                                                {f.keyEnd, "end"},
                                                {f.keyDelete, "delete"},
                                                {f.delByte, "delbyte"},
                                                {f.delRubsOutPastEnd, "rubout"},
                                                {f.localScanCode, "scancode"}};
  for (const auto& [set, name] : flags)
    if (set) names += names.empty() ? name : ","s + name;
  return names;
}

// Takes its own copy to shorten; a row of blanks only comes back empty.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class KeyInputTest : public RunningDoorTest {
 protected:
  std::uint8_t ReadKey() { return terminal::DoorGetKey(); }
};

// Shared by the caller and the local tests. The bytes are a std::string because an extended local
// key begins with a zero byte, which would end a C string. The local test does not read waits: it
// expects no pause for any key.
struct KeyCase {
  std::string bytes;  // "^" for ESC when from the caller
  std::uint8_t key;
  const char* flags;
  std::size_t waits;  // 60 ms pauses of the ESC wait
};

class CallerKeyTest : public KeyInputTest, public ::testing::WithParamInterface<KeyCase> {};

// The pauses are compared as a whole list, so both their number and their length count: waits of 4
// means {60, 60, 60, 60}, and 0 means that the key was decided without any pause. The empty line
// at the end shows that a swallowed sequence was read to its last byte and left nothing to turn up
// as keys.
TEST_P(CallerKeyTest, DecodesTheCallersBytes) {
  fossil.Incoming(Esc(GetParam().bytes));
  EXPECT_EQ(ReadKey(), GetParam().key);
  EXPECT_EQ(FlagsSet(), GetParam().flags);
  EXPECT_FALSE(kit::CallerInfo.lastKeyLocal);
  EXPECT_EQ(clock.delays, std::vector<unsigned>(GetParam().waits, 60));
  EXPECT_TRUE(fossil.incoming.empty());
}

// ESC [ 1 2 stops short, so after its wait '1' is returned and '2' is held for a later call. The
// held '2' still comes before the bytes that arrived after it, though a local key overtakes both.
// ESC O 5 then breaks off in the same way and gives 'O' and '5'. Two waits of four pauses make the
// eight.
TEST_F(KeyInputTest, AnIncompleteSequenceGivesBackItsBytesAsKeys) {
  fossil.Incoming(Esc("^[12"));
  EXPECT_EQ(ReadKey(), '1');
  fossil.Incoming(Esc("^O5"));
  keyboard.Type("L");  // typed after the bytes: the local key still comes first
  EXPECT_EQ(ReadKey(), 'L');
  EXPECT_EQ(ReadKey(), '2');
  EXPECT_EQ(ReadKey(), 'O');
  EXPECT_EQ(ReadKey(), '5');
  EXPECT_EQ(clock.delays.size(), 8u);
}

// The caller's bytes trickling in slower than the ESC wait's pause, each
// within its own wait: every byte of the sequence gets a fresh wait.
TEST_F(KeyInputTest, EachByteOfTheSequenceHasAWaitOfItsOwn) {
  fossil.Incoming(Esc("^"));
  std::string trickle = "[1~";
  clock.onDelay = [&](testing_support::FakeClock& c) {
    if (c.delays.size() % 3 == 0 && !trickle.empty()) {
      fossil.Incoming(trickle.substr(0, 1));
      trickle.erase(0, 1);
    }
  };
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(FlagsSet(), "home");
  EXPECT_EQ(clock.delays.size(), 9u);
}

// A caller who keeps a sequence going, a byte within each wait, holds the
// key wait no longer than the longest sequence a key sends: the sequence is
// given up after its sixteenth parameter byte.
TEST_F(KeyInputTest, ASlowEndlessSequenceIsGivenUpWithinItsBound) {
  fossil.Incoming(Esc("^["));
  clock.onDelay = [&](testing_support::FakeClock& c) {
    if (c.delays.size() % 3 == 0) fossil.Incoming("1");
  };
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(FlagsSet(), "");
  EXPECT_EQ(clock.delays.size(), 17u * 3);
}

// The time limit that runs out during the ESC wait ends the run before the
// key is given.
TEST_F(KeyInputTest, TheLimitsAreCheckedAfterTheEscWait) {
  clock.Set(12, 59, 59, 90);
  kit::NoteActivity(clock.MonotonicMs());
  fossil.Incoming(Esc("^"));
  EXPECT_EQ(ExitCodeOf([&] { ReadKey(); }), 0);
  EXPECT_EQ(clock.delays.size(), 4u);
}

// Cursor and editing keys in their ANSI, VT220 and SS3 forms give their
// flag; every other complete sequence is swallowed (0, no flag). The
// introducer alone after the wait is the key; a sequence cut off after its
// parameters gives back the first of them (the rest come with the next
// calls); a control byte inside one is the key.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CallerKeyTest,
    ::testing::Values(KeyCase{"a", 'a', "", 0}, KeyCase{"^[A", 0, "up", 0}, KeyCase{"^[B", 0, "down", 0},
                      KeyCase{"^[C", 0, "right", 0}, KeyCase{"^[D", 0, "left", 0}, KeyCase{"^[H", 0, "home", 0},
                      KeyCase{"^[K", 0, "end", 0}, KeyCase{"^OA", 0, "up", 0}, KeyCase{"^OB", 0, "down", 0},
                      KeyCase{"^OC", 0, "right", 0}, KeyCase{"^OD", 0, "left", 0}, KeyCase{"^[1~", 0, "home", 0},
                      KeyCase{"^[7~", 0, "home", 0}, KeyCase{"^OH", 0, "home", 0}, KeyCase{"^[4~", 0, "end", 0},
                      KeyCase{"^[8~", 0, "end", 0}, KeyCase{"^[F", 0, "end", 0}, KeyCase{"^OF", 0, "end", 0},
                      KeyCase{"^[3~", 0, "delete", 0}, KeyCase{"^[2~", 0, "", 0}, KeyCase{"^[5~", 0, "", 0},
                      KeyCase{"^[6~", 0, "", 0}, KeyCase{"^OP", 0, "", 0}, KeyCase{"^[11~", 0, "", 0},
                      KeyCase{"^[24~", 0, "", 0}, KeyCase{"^[Z", 0, "", 0}, KeyCase{"^[?25h", 0, "", 0},
                      KeyCase{"^[1;5C", 0, "right", 0}, KeyCase{"^[[A", 0, "", 0}, KeyCase{"^", 27, "", 4},
                      KeyCase{"^x", 'x', "", 0}, KeyCase{"^[", '[', "", 4}, KeyCase{"^O", 'O', "", 4},
                      KeyCase{"^[12", '1', "", 4}, KeyCase{"^[1\r", '\r', "", 0},
                      KeyCase{"\x7f", 0, "delete,delbyte,rubout", 0}, KeyCase{"\0"s, 0, "", 0},
                      KeyCase{"\xb3", 0xB3, "", 0}));

// The parameters have a limit below forty digits. On reaching it the call returns 0 without a
// flag, and the digits not yet read come as ordinary keys.
TEST_F(KeyInputTest, AnEndlessSequenceIsGivenUp) {
  fossil.Incoming(Esc("^[" + std::string(40, '1')));
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), '1');
}

class LocalKeyTest : public KeyInputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(LocalKeyTest, DecodesTheSysopsKeys) {
  // Were the two sources mixed, the "\x1b" case would read as Up instead of 27.
  fossil.Incoming("[A");  // must not be taken for the rest of a local ESC
  keyboard.Type(GetParam().bytes);
  EXPECT_EQ(ReadKey(), GetParam().key);
  EXPECT_EQ(FlagsSet(), GetParam().flags);
  EXPECT_TRUE(kit::CallerInfo.lastKeyLocal);
  EXPECT_TRUE(keyboard.keys.empty());
  EXPECT_TRUE(clock.delays.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LocalKeyTest,
    ::testing::Values(KeyCase{"\0H"s, 0, "up", 0}, KeyCase{"\0P"s, 0, "down", 0}, KeyCase{"\0K"s, 0, "left", 0},
                      KeyCase{"\0M"s, 0, "right", 0}, KeyCase{"\0G"s, 0, "home", 0}, KeyCase{"\0O"s, 0, "end", 0},
                      KeyCase{"\0S"s, 0, "delete", 0}, KeyCase{"\x7f", 0, "delete,delbyte,rubout", 0},
                      KeyCase{"\0;"s, 59, "scancode", 0}, KeyCase{"\0I"s, 73, "scancode", 0},
                      KeyCase{"\0-"s, 45, "scancode", 0}, KeyCase{"\x1b", 27, "", 0}, KeyCase{"q", 'q', "", 0}));

TEST_F(KeyInputTest, FlagsAreClearedByTheNextCall) {
  // Scan code 75 is the Left key, 'K' in the table above.
  keyboard.Extended(75);
  keyboard.Type("x");
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(terminal::KeyFlags.keyLeft);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(FlagsSet(), "");
}

// The rest of the sequence comes during the second pause, so two of the four possible pauses are
// spent and the key is Right rather than 27.
TEST_F(KeyInputTest, TheEscWaitEndsAsSoonAsTheRestArrives) {
  fossil.Incoming(Esc("^"));
  clock.onDelay = [&](testing_support::FakeClock& c) {
    if (c.delays.size() == 2) fossil.Incoming("[C");
  };
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(terminal::KeyFlags.keyRight);
  EXPECT_EQ(clock.delays.size(), 2u);
}

TEST_F(KeyInputTest, ALocalKeyDuringTheEscWaitEndsItAndWaitsForTheNextCall) {
  fossil.Incoming(Esc("^"));
  fossil.onCall = [&](RecordingFossil&, const RecordingFossil::CallRecord& call) {
    // The key is typed while the driver hands over the ESC byte, so it is already waiting before
    // the first pause would begin. ESC is then returned without any pause, and the local key is
    // left for the next call.
    if (call.function == kReceive) keyboard.Type("k");
  };
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_TRUE(clock.delays.empty());
  // Further receive calls would otherwise go on typing keys.
  fossil.onCall = nullptr;
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_TRUE(kit::CallerInfo.lastKeyLocal);
}

TEST_F(KeyInputTest, ALocalKeyIsTakenBeforeTheCallers) {
  fossil.Incoming("R");
  keyboard.Type("L");
  EXPECT_EQ(ReadKey(), 'L');
  EXPECT_TRUE(kit::CallerInfo.lastKeyLocal);
  EXPECT_EQ(ReadKey(), 'R');
  EXPECT_FALSE(kit::CallerInfo.lastKeyLocal);
}

TEST_F(KeyInputTest, SysopKeysAreConsumedAndTheWaitGoesOn) {
  keyboard.Extended(44);  // Alt-Z
  keyboard.Type("k");
  EXPECT_EQ(ReadKey(), 'k');
}

// Keys the sysop types while output waits for room on the line, other than
// the ones that end the run, are kept for the next key wait, in order.
TEST_F(KeyInputTest, LocalKeysTypedWhileOutputWaitsAreKeptForTheKeyWait) {
  kit::CallerInfo.localMode = false;
  // With the line full, DoorWrite has to wait for room, and the keys typed below are waiting
  // throughout. The hook makes room at the third status request; without it the write would find
  // none.
  fossil.lineFull = true;
  int passes = 0;
  fossil.onCall = [&passes](RecordingFossil& driver, const RecordingFossil::CallRecord& call) {
    if (call.function == kStatus && ++passes == 3) driver.lineFull = false;  // room after three passes
  };
  keyboard.Type("a");
  keyboard.Extended(59);  // F1
  keyboard.Type("b");
  terminal::DoorWrite("x");
  EXPECT_EQ(fossil.sent, "x");
  fossil.onCall = nullptr;
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_TRUE(kit::CallerInfo.lastKeyLocal);
  // An extended key must be kept with its scan code mark: F1 comes back as 59 with localScanCode
  // set, not as a typed ';'.
  EXPECT_EQ(ReadKey(), 59);
  EXPECT_TRUE(terminal::KeyFlags.localScanCode);
  EXPECT_EQ(ReadKey(), 'b');
}

TEST_F(KeyInputTest, AChatRunsInsideTheWaitAndEndsIntoIt) {
  keyboard.Extended(46);  // Alt-C starts the chat
  keyboard.Extended(46);  // and ends it: the inner wait returns 0
  keyboard.Type("q");
  EXPECT_EQ(ReadKey(), 'q');
  // After the chat only chatActive is cleared; chatEndRequested still stands when the wait
  // returns.
  EXPECT_FALSE(kit::DoorState.chatActive);
  EXPECT_TRUE(kit::DoorState.chatEndRequested);
}

TEST_F(KeyInputTest, KeyPressedRenewsActivityOrReleasesTheTimeSlice) {
  testing_support::DosProbe dos;
  host::loop::SetDosInterrupts(&dos);
  kit::DetectMultitasker();
  dos.calls.clear();
  clock.Advance(3 * 60 * 1000);

  EXPECT_FALSE(terminal::DoorKeyPressed());
  EXPECT_EQ(kit::DoorState.lastActivityTime.minute, 0);
  ASSERT_EQ(dos.calls.size(), 1u);
  EXPECT_EQ(dos.calls[0].vector, 0x28);

  fossil.Incoming("x");
  EXPECT_TRUE(terminal::DoorKeyPressed());
  EXPECT_EQ(kit::DoorState.lastActivityTime.minute, 3);
  EXPECT_EQ(dos.calls.size(), 1u);
  EXPECT_EQ(fossil.incoming.size(), 1u);  // nothing is read
}

// The caller's "r" stays unseen although it is waiting, and in local mode a requested hang-up is
// enough to count as a lost carrier. The empty call list covers the whole test: not even a status
// request reached the driver.
TEST_F(KeyInputTest, LocalModeNeverAsksTheModem) {
  kit::CallerInfo.localMode = true;
  fossil.Incoming("r");
  keyboard.Type("a");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(terminal::DoorKeyPressed());
  EXPECT_FALSE(terminal::CarrierLost());
  kit::DoorState.hangUpRequested = true;
  EXPECT_TRUE(terminal::CarrierLost());
  EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(KeyInputTest, CarrierLostReportsLocallyAndEndsWith10) {
  testing_support::DosProbe dos;
  host::loop::SetDosInterrupts(&dos);
  kit::DetectMultitasker();
  dos.calls.clear();
  fossil.carrier = false;
  keyboard.Type("a");
  EXPECT_EQ(ExitCodeOf([&] { ReadKey(); }), 10);
  EXPECT_EQ(TrimRight(ScreenRow(1)), "carrier dropped, returning to bbs ...");
  EXPECT_EQ(AttrAt(1, 1), 0x03);
  EXPECT_EQ(AttrAt(2, 1), 0x0B);
  EXPECT_EQ(pc::Screen().cursorRow, 2);
  EXPECT_EQ(pc::Screen().cursorColumn, 1);
  EXPECT_TRUE(fossil.sent.empty());
  EXPECT_EQ(keyboard.keys.size(), 1u);  // the key waiting is not read
  ASSERT_EQ(dos.calls.size(), 1u);
  EXPECT_EQ(dos.calls[0].vector, 0x28);
}

TEST_F(KeyInputTest, CarrierFallingDuringTheWaitEndsIt) {
  int statusCalls = 0;
  fossil.onCall = [&](RecordingFossil& f, const RecordingFossil::CallRecord& call) {
    // By the twentieth status request the wait is well under way, so this is a loss found while
    // idling and not the check at the start.
    if (call.function == kStatus && ++statusCalls == 20) f.carrier = false;
  };
  EXPECT_EQ(ExitCodeOf([&] { ReadKey(); }), 10);
}

// The carrier falls as the sysop's F1 is being handled. The key has left the keyboard queue, yet
// the run ends with code 10 and 59 is never returned.
TEST_F(KeyInputTest, CarrierFallingWithASysopKeyEndsTheCall) {
  int statusCalls = 0;
  fossil.onCall = [&](RecordingFossil& f, const RecordingFossil::CallRecord& call) {
    if (call.function == kStatus && ++statusCalls == 3) f.carrier = false;
  };
  keyboard.Extended(59);
  EXPECT_EQ(ExitCodeOf([&] { ReadKey(); }), 10);
  EXPECT_TRUE(keyboard.keys.empty());
}

// Signals leave a mark for the rest of the process, so these run in a child.
using KeyInputDeathTest = KeyInputTest;

TEST_F(KeyInputDeathTest, HangupSignalCountsAsALostCarrier) {
  kit::CallerInfo.localMode = true;
  EXPECT_EXIT(
      {
        host::os::InstallSignalHandlers();
        std::raise(SIGHUP);
        keyboard.Type("a");
        _exit(ExitCodeOf([&] { ReadKey(); }));
      },
      ::testing::ExitedWithCode(10), "");
}

TEST_F(KeyInputDeathTest, TerminationSignalEndsTheRunLikeTheSysopsHangUp) {
  for (bool local : {true, false}) {
    kit::CallerInfo.localMode = local;
    EXPECT_EXIT(
        {
          alarm(5);
          host::os::InstallSignalHandlers();
          std::raise(SIGTERM);
          const int code = ExitCodeOf([&] { ReadKey(); });
          _exit(code == 0 && kit::DoorState.hangUpRequested ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (local ? "local" : "remote");
  }
}

// The local login's line input ends on an interrupt as every wait does: the
// run goes no further, and the signal takes its default action.
TEST_F(KeyInputDeathTest, AnInterruptEndsAWaitOutsideTheKeyWait) {
  EXPECT_EXIT(
      {
        alarm(5);
        host::os::InstallSignalHandlers();
        std::raise(SIGINT);
        terminal::EndRunWhenSignalled();
        _exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
