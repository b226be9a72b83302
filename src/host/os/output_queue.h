#pragma once
// Bytes waiting for a descriptor that takes them only as fast as it drains:
// appended at the end, written from the front as far as the descriptor
// takes them now, never blocking.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host::os {

enum class FlushResult : std::uint8_t {
  drained,  // nothing waits any more
  full,     // the descriptor takes nothing more now; the rest waits
  failed,   // the descriptor failed; what waited is dropped
};

class OutputQueue {
 public:
  // Reuses the room of the bytes already written before the buffer grows,
  // so a queue held at its limit by a slow reader stays near that limit.
  void Append(const std::uint8_t* data, std::size_t size);
  void Append(std::string_view data) { Append(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()); }
  void Append(const std::vector<std::uint8_t>& data) { Append(data.data(), data.size()); }

  bool Empty() const { return head_ == bytes_.size(); }
  std::size_t Size() const { return bytes_.size() - head_; }
  void Clear();

  // Writes through writeSome(data, size), which answers as write() does,
  // until the queue is empty or the descriptor takes no more; each call
  // counts in *writeCalls when given.
  template <typename WriteSome>
  FlushResult Flush(WriteSome&& writeSome, int* writeCalls = nullptr);

 private:
  // The bytes are written: the front moves on, and the buffer is compacted
  // once most of it has gone.
  void Consume(std::size_t count);
  void Compact();
  // How a write call's answer ends the flush, or continues it.
  enum class Step : std::uint8_t { more, full, failed };
  static Step StepAfter(ssize_t written);

  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;
};

template <typename WriteSome>
FlushResult OutputQueue::Flush(WriteSome&& writeSome, int* writeCalls) {
  while (!Empty()) {
    const ssize_t written = writeSome(bytes_.data() + head_, Size());
    if (writeCalls != nullptr) ++*writeCalls;
    if (written > 0) Consume(static_cast<std::size_t>(written));
    const Step step = StepAfter(written);
    if (step == Step::full) return FlushResult::full;
    if (step == Step::failed) {
      Clear();
      return FlushResult::failed;
    }
  }
  Clear();
  return FlushResult::drained;
}

}  // namespace host::os
