/*
 * Checks the time between two clock readings, including borrows between the fields and a start
 * later in the day than the end, which counts as one midnight passed.
 */
#include "util/elapsed_time.h"

#include <gtest/gtest.h>

namespace {

TEST(ElapsedTime, AcrossMinutesHoursAndMidnight) {
  struct Case {
    int now[3], start[3];
    std::uint16_t hours, minutes, seconds;
  };
  // From 22:00:00 to 1:30:00, two hours before midnight and one and a half after it give 3:30:00.
  // Equal readings give zero, not a full day.
  const Case cases[] = {
      {{0, 0, 10}, {23, 59, 30}, 0, 0, 40}, {{12, 10, 5}, {10, 15, 20}, 1, 54, 45}, {{10, 0, 0}, {10, 0, 0}, 0, 0, 0},
      {{1, 30, 0}, {22, 0, 0}, 3, 30, 0},   {{23, 59, 59}, {0, 0, 0}, 23, 59, 59},  {{11, 0, 0}, {10, 0, 0}, 1, 0, 0},
      {{10, 1, 0}, {10, 0, 1}, 0, 0, 59},   {{0, 0, 0}, {23, 0, 0}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const util::Elapsed e = util::ElapsedTime(c.now[0], c.now[1], c.now[2], c.start[0], c.start[1], c.start[2]);
    EXPECT_EQ(e.hours, c.hours) << c.start[0] << ":" << c.start[1] << ":" << c.start[2] << " to " << c.now[0] << ":"
                                << c.now[1] << ":" << c.now[2];
    EXPECT_EQ(e.minutes, c.minutes);
    EXPECT_EQ(e.seconds, c.seconds);
  }
}

}  // namespace
