/*
 * Stands in for the clock, the local keyboard and the FOSSIL driver with state that a test sets
 * and reads directly. Time is one millisecond count that delays and fruitless polls push on, and
 * the time of day is that count plus a step. The FOSSIL double answers from its queue and flags,
 * and the hooks run last, so a test can change things between two calls.
 */
#include "support/doubles.h"

#include <poll.h>

namespace testing_support {

using namespace host::line::fossil;

namespace {
constexpr std::uint64_t kDayMs = 24ull * 3600 * 1000;
}

host::os::TimeOfDay FakeClock::Now() {
  const auto dayMs = static_cast<std::int64_t>(kDayMs);
  // The remainder is taken twice because a backward step can make the sum negative: at now 1000
  // with a step of -3600000 it is -3599000, which becomes 82801000, or 23:00:01.
  const std::int64_t day = ((static_cast<std::int64_t>(now) + wallStep) % dayMs + dayMs) % dayMs;
  host::os::TimeOfDay t;
  t.hour = static_cast<std::uint16_t>(day / 3600000);
  t.minute = static_cast<std::uint16_t>(day / 60000 % 60);
  t.second = static_cast<std::uint16_t>(day / 1000 % 60);
  t.hundredths = static_cast<std::uint16_t>(day / 10 % 100);
  return t;
}

void FakeClock::Delay(unsigned milliseconds) {
  delays.push_back(milliseconds);
  now += milliseconds;
  if (onDelay) onDelay(*this);
}

std::int64_t FakeClock::MonotonicMs() { return static_cast<std::int64_t>(now); }

int FakeClock::PollFor(pollfd* fds, std::size_t count, int timeoutMs) {
  const int ready = poll(fds, count, 0);
  // The real poll returns at once; the wait is charged to the fake time only when nothing was
  // ready, and a negative timeout moves no time.
  if (ready == 0 && timeoutMs > 0) {
    now += static_cast<unsigned>(timeoutMs);
    sleeps.push_back(timeoutMs);
    if (onSleep) onSleep(*this);
  }
  return ready;
}

void FakeClock::Set(int hour, int minute, int second, int hundredths) {
  const std::uint64_t timeOfDay = ((hour * 60ull + minute) * 60 + second) * 1000 + hundredths * 10ull;
  const std::uint64_t today = now - now % kDayMs;
  // The count never goes back: from 36000000 (10:00), setting 9:00 gives 86400000 + 32400000 =
  // 118800000 on the next day, while setting 10:00 leaves it unchanged.
  now = today + timeOfDay >= now ? today + timeOfDay : today + kDayMs + timeOfDay;
}

void FakeClock::Advance(unsigned milliseconds) { now += milliseconds; }

void FakeClock::StepWallClock(std::int64_t milliseconds) { wallStep += milliseconds; }

bool ScriptedKeyboard::KeyWaiting() { return !keys.empty(); }

std::uint8_t ScriptedKeyboard::ReadKey() {
  // An extended key also starts with 0, so only KeyWaiting tells an empty queue from one.
  if (keys.empty()) return 0;
  const std::uint8_t key = keys.front();
  keys.pop_front();
  return key;
}

void ScriptedKeyboard::Type(const std::string& text) {
  for (unsigned char c : text) keys.push_back(c);
}

void ScriptedKeyboard::Extended(std::uint8_t scanCode) {
  keys.push_back(0);
  keys.push_back(scanCode);
}

void RecordingFossil::Call(pc::Registers& regs) {
  // Copied before the switch, whose answers overwrite AX.
  const CallRecord record{regs.ah(), regs.al(), regs.dx};
  calls.push_back(record);
  switch (record.function) {
    case kInit: regs.ax = initAnswer; break;
    case kTransmitNoWait:
      if (!lineFull) sent.push_back(static_cast<char>(record.al));
      regs.ax = lineFull ? 0 : 1;
      break;
    case kReceive:
      if (incoming.empty()) {
        regs.ax = 0;
      } else {
        regs.ax = incoming.front();
        incoming.pop_front();
      }
      break;
    case kStatus:
      regs.ax = static_cast<std::uint16_t>(kStatusTransmitRoom | kStatusTransmitEmpty | kStatusAlwaysSet |
                                           (incoming.empty() ? 0 : kStatusDataReady) | (carrier ? kStatusCarrier : 0));
      break;
    case kSetDtr: dtr = record.al != 0; break;
    case kPurgeInput: incoming.clear(); break;
    default: break;
  }
  if (onCall) onCall(*this, record);
}

std::size_t RecordingFossil::Send(std::uint16_t port, const std::uint8_t* data, std::size_t size) {
  if (lineFull) return 0;
  // A block taken whole does not pass through Call, so it shows in blocks and sent but not in
  // calls, and onCall does not run.
  if (!takesBlocks) return FossilDriver::Send(port, data, size);
  blocks.emplace_back(reinterpret_cast<const char*>(data), size);
  sent += blocks.back();
  return size;
}

std::size_t RecordingFossil::ReceiveRun(std::uint16_t port, std::uint8_t* data, std::size_t size,
                                        bool (*endsRun)(std::uint8_t)) {
  if (!givesRuns) return FossilDriver::ReceiveRun(port, data, size, endsRun);
  std::string run;
  // The byte that ends a run stays in the queue for the next receive.
  while (run.size() < size && !incoming.empty() && !endsRun(incoming.front())) {
    data[run.size()] = incoming.front();
    run.push_back(static_cast<char>(incoming.front()));
    incoming.pop_front();
  }
  if (!run.empty()) runs.push_back(run);
  return run.size();
}

std::vector<std::uint8_t> RecordingFossil::Functions() const {
  std::vector<std::uint8_t> functions;
  for (const CallRecord& c : calls) functions.push_back(c.function);
  return functions;
}

void RecordingFossil::Incoming(const std::string& bytes) {
  for (unsigned char c : bytes) incoming.push_back(c);
}

}  // namespace testing_support
