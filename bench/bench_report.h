#pragma once
// What every benchmark shares: its clock and the Markdown table rows that
// bench/run.sh collects into bench/README.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline void Row(const char* figure, const std::string& measured, const std::string& baseline, const char* goal) {
  std::printf("| %s | %s | %s | %s |\n", figure, measured.c_str(), baseline.c_str(), goal);
}

// The middle value; values holds at least one.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The value below which the fraction p of the sorted values lies.
inline double Percentile(const std::vector<double>& sorted, double p) {
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
}

inline std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace bench
