/*
 * Plays the far end of a line in the same thread as the driver, so each wait here must also give
 * the driver its turn to move bytes.
 */
#include "support/line_peer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "host/line/fossil_driver.h"

namespace testing_support {

std::string ReadPeer(int fd, std::size_t count, int timeoutMs) {
  std::string bytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
    host::line::ServiceLines();
    pollfd ready{fd, POLLIN, 0};
    // Short waits of 10 ms let the driver's queue be serviced again while more bytes are due.
    if (poll(&ready, 1, 10) <= 0) continue;
    char buffer[65536];
    // Never takes more than count, so later bytes stay for the next call.
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

void AwaitLines(int timeoutMs) {
  for (const host::line::LinePoll& line : host::line::LineDescriptors()) {
    pollfd ready{line.fd, POLLIN, 0};
    poll(&ready, 1, timeoutMs);
    // Called even when the poll timed out; the timeout applies to each line in turn.
    host::line::LineReadable(line.fd);
  }
}

}  // namespace testing_support
