#pragma once
// Waits that end at whole seconds of the clock, measured in real time.

namespace testing_support {

// Returns once the real-time clock stands between 50 and 150 ms past a whole
// second: a wait started then has most of a second before the next one, so
// one that wrongly slept on to it would overrun a bound well below a second.
void WaitForStartOfASecond();

}  // namespace testing_support
