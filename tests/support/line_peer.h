#pragma once
// The caller's end of a line that the door's FOSSIL driver holds.
#include <cstddef>
#include <string>

namespace testing_support {

// Reads from the far end until `count` bytes came, the end of the stream, or
// the timeout; the driver's queue is serviced meanwhile.
std::string ReadPeer(int fd, std::size_t count, int timeoutMs = 2000);

// The idle wait's part for the door's lines after the far end wrote or
// closed: each line is polled until it is readable (at most the timeout),
// and the driver, which reads a drained line only after a wait, may read it
// again.
void AwaitLines(int timeoutMs = 1000);

}  // namespace testing_support
