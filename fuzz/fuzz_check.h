#pragma once
// What every fuzz target shares: a property that must hold, reported with
// its name before the process aborts so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace fuzz
