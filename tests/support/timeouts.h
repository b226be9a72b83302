#pragma once
// How long a test waits for the program it runs before it counts the run as
// hung: a hang check, never a measure of speed.
namespace testing_support {

inline constexpr int kTimeoutMs = 10000;

}  // namespace testing_support
