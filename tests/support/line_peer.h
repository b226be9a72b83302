#pragma once
// The caller's end of a line that the door's FOSSIL driver holds.
#include <cstddef>
#include <string>

namespace testing_support {

// Reads from the far end until `count` bytes came, the end of the stream, or
// the timeout; the driver's queue is serviced meanwhile.
std::string ReadPeer(int fd, std::size_t count, int timeoutMs = 2000);

}  // namespace testing_support
