#pragma once
// What every benchmark shares: its clock and the Markdown table rows that
// bench/run.sh collects into bench/README.md.
#include <chrono>
#include <cstdio>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline void Row(const char* figure, const std::string& measured, const std::string& baseline, const char* goal) {
  std::printf("| %s | %s | %s | %s |\n", figure, measured.c_str(), baseline.c_str(), goal);
}

inline std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace bench
