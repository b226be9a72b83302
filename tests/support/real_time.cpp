/*
 * Sleeps until the real-time clock stands shortly after a whole second.
 */
#include "support/real_time.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace testing_support {

void WaitForStartOfASecond() {
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long ms = now.tv_nsec / 1000000;
    if (ms >= 50 && ms < 150) return;
    // At 400 ms it sleeps 650, then checks again because sleeps can overrun.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 50 ? 50 - ms : 1050 - ms));
  }
}

}  // namespace testing_support
