#pragma once
// Test doubles of the host layer: a clock driven by the test, a scripted
// local keyboard, and a FOSSIL driver that records every call.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/line/fossil_driver.h"
#include "host/os/clock.h"
#include "host/sysop/keyboard.h"

namespace testing_support {

// Time stands still until the test moves it; every Delay moves it forward,
// and so does every timed wait of the host layer that finds nothing ready.
// It never goes back: the wall clock may be stepped, the monotonic time not.
class FakeClock : public host::os::Clock {
 public:
  host::os::TimeOfDay Now() override;
  void Delay(unsigned milliseconds) override;
  std::int64_t MonotonicMs() override;
  int PollFor(pollfd* fds, std::size_t count, int timeoutMs) override;

  // Runs on to the next moment the time of day reads so (the next day, when
  // it has passed today).
  void Set(int hour, int minute, int second, int hundredths = 0);
  void Advance(unsigned milliseconds);
  // Steps the time of day alone, as a daylight-saving change or a sysop
  // setting the date does.
  void StepWallClock(std::int64_t milliseconds);

  // Monotonic milliseconds, which at first are those since midnight.
  std::uint64_t now = 0;
  std::int64_t wallStep = 0;
  std::vector<unsigned> delays;
  // The timeout of every timed wait that found nothing ready: each is a
  // sleep that ended when its time ran out.
  std::vector<int> sleeps;
  // Runs after each of those sleeps.
  std::function<void(FakeClock&)> onSleep;
  // Runs after every Delay, so a test can act at a point in time.
  std::function<void(FakeClock&)> onDelay;
};

// Keys queued by the test; extended keys are 0 followed by the scan code.
class ScriptedKeyboard : public host::sysop::Keyboard {
 public:
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;

  void Type(const std::string& text);
  void Extended(std::uint8_t scanCode);

  std::deque<std::uint8_t> keys;
};

// A FOSSIL driver: answers like a real one and logs each call.
class RecordingFossil : public host::line::FossilDriver {
 public:
  struct CallRecord {
    std::uint8_t function;
    std::uint8_t al;
    std::uint16_t port;
  };

  void Call(pc::Registers& regs) override;
  // Byte by byte through Call, as a FOSSIL driver takes them, unless the
  // test lets the double take blocks whole.
  std::size_t Send(std::uint16_t port, const std::uint8_t* data, std::size_t size) override;

  // Received bytes come one receive call at a time, as a FOSSIL driver gives
  // them, unless the test lets the double give runs of them.
  std::size_t ReceiveRun(std::uint16_t port, std::uint8_t* data, std::size_t size,
                         bool (*endsRun)(std::uint8_t)) override;

  bool takesBlocks = false;
  bool givesRuns = false;
  // The runs given, in order.
  std::vector<std::string> runs;
  // A caller who reads nothing: the line has no room and every byte is
  // refused.
  bool lineFull = false;
  // The blocks taken whole, in order.
  std::vector<std::string> blocks;
  // Bytes the door sent, and bytes the caller will send.
  std::string sent;
  std::deque<std::uint8_t> incoming;
  bool carrier = true;
  bool dtr = true;
  std::uint16_t initAnswer = host::line::fossil::kSignature;
  std::vector<CallRecord> calls;
  // Functions (AH) of the calls in order.
  std::vector<std::uint8_t> Functions() const;
  void Incoming(const std::string& bytes);
  // Runs after a call, so a test can act on it (drop the carrier, say).
  std::function<void(RecordingFossil&, const CallRecord&)> onCall;
};

}  // namespace testing_support
