#pragma once
// Texts of code page 437 bytes with a fixed capacity: assigning a longer text
// keeps its first N characters. No text of the program exceeds 255.
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

inline constexpr std::size_t kMaxText = 255;

// The first n characters of a text.
inline std::string Cut(std::string_view text, std::size_t n = kMaxText) { return std::string(text.substr(0, n)); }

template <std::size_t N>
struct BoundedString {
  static_assert(N <= kMaxText);
  static constexpr std::size_t capacity = N;

  std::string text;

  BoundedString() = default;
  explicit BoundedString(std::string_view s) : text(s.substr(0, N)) {}

  BoundedString& operator=(std::string_view s) {
    text.assign(s.substr(0, N));
    return *this;
  }

  operator std::string_view() const { return text; }
  const std::string& str() const { return text; }
  std::size_t size() const { return text.size(); }
  bool empty() const { return text.empty(); }
  bool operator==(std::string_view other) const { return text == other; }
};

}  // namespace util
