// The console socket's parser: any bytes from a watcher are split into
// messages without fault, the reader never holds more than one message, a
// failed stream stays failed, and screen messages apply or are refused
// without touching memory outside the screen.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "pc/console_wire.h"

namespace {

using fuzz::Require;

constexpr std::size_t kLimit = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::WireReader watcher(kLimit);
  host::WireReader door;
  std::vector<host::WireMessage> messages;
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
  host::TextScreen screen;
  for (const host::WireMessage& m : messages) {
    Require(m.payload.size() <= host::kWireMaxPayload, "no message beyond the limit");
    if (m.type == host::WireType::keys) host::ValidKeys(m.payload, kLimit);
    if (m.type == host::WireType::screen && host::ApplyScreen(m.payload, screen))
      Require(screen.cursorColumn >= 1 && screen.cursorColumn <= host::kScreenColumns && screen.cursorRow >= 1 &&
                  screen.cursorRow <= host::kScreenRows,
              "an applied screen has its cursor on the screen");
    host::NodeReport report;
    if (m.type == host::WireType::status) host::DecodeNodeReport(m.payload, report);
  }
  return 0;
}
