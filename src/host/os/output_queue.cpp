/*
 * Keeps waiting bytes in a vector behind a front offset, so a partial write only moves the offset
 * until the written part outweighs the rest.
 */
#include "host/os/output_queue.h"

#include <cerrno>

namespace host::os {

void OutputQueue::Clear() {
  bytes_.clear();
  head_ = 0;
}

void OutputQueue::Append(const std::uint8_t* data, std::size_t size) {
  if (head_ > 0 && bytes_.size() + size > bytes_.capacity()) Compact();
  bytes_.insert(bytes_.end(), data, data + size);
}

void OutputQueue::Consume(std::size_t count) {
  head_ += count;
  // Of 100 buffered bytes, 50 written leave the buffer as it is; the 51st moves the remaining 49
  // down.
  if (head_ > bytes_.size() / 2) Compact();
}

void OutputQueue::Compact() {
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
  head_ = 0;
}

OutputQueue::Step OutputQueue::StepAfter(ssize_t written) {
  if (written > 0 || (written < 0 && errno == EINTR)) return Step::more;
  if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return Step::full;
  return Step::failed;
}

}  // namespace host::os
