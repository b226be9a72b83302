// The console socket's parser: any bytes from a watcher are split into
// messages without fault, the reader never holds more than one message, a
// failed stream stays failed, and screen messages apply or are refused
// without touching memory outside the screen.
#include "host/watch/watch_wire.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"

namespace {

using fuzz::Require;

constexpr std::size_t kLimit = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::watch::WireReader watcher(kLimit);
  host::watch::WireReader door;
  std::vector<host::watch::WireMessage> messages;
  // The first byte chooses how the bytes are cut into reads.
  const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  bool failedBefore = false;
  for (std::size_t at = 0; at < size; at += piece) {
    const std::size_t n = size - at < piece ? size - at : piece;
    const bool ok = watcher.Feed(data + at, n, messages);
    Require(!(failedBefore && ok), "a failed stream stays failed");
    failedBefore = !ok;
    door.Feed(data + at, n, messages);
  }
  pc::TextScreen screen;
  for (const host::watch::WireMessage& m : messages) {
    Require(m.payload.size() <= host::watch::kWireMaxPayload, "no message beyond the limit");
    if (m.type == host::watch::WireType::keys) host::watch::ValidKeys(m.payload, kLimit);
    if (m.type == host::watch::WireType::screen && host::watch::ApplyScreen(m.payload, screen))
      Require(screen.cursorColumn >= 1 && screen.cursorColumn <= pc::kScreenColumns && screen.cursorRow >= 1 &&
                  screen.cursorRow <= pc::kScreenRows,
              "an applied screen has its cursor on the screen");
    host::watch::NodeReport report;
    if (m.type == host::watch::WireType::status) host::watch::DecodeNodeReport(m.payload, report);
  }
  return 0;
}
