#pragma once
// Counting the system calls of a program traced by strace (-o FILE): what a
// caller's action cost, told from the trace alone.
#include <optional>
#include <string>

namespace testing_support {

// The calls the program made from its read of the first mark to its read of
// the last, the marks read one by one in their order, per mark after the
// first: what each caller's action cost, start-up and end left out. None
// when the trace does not hold the reads of all the marks.
std::optional<double> CallsPerMark(const std::string& trace, const std::string& marks);

}  // namespace testing_support
