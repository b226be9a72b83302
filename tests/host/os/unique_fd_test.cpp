// The owned descriptor: exactly one owner closes it, and only once.
#include "host/os/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// F_GETFD fails on a closed number. The answer holds only while nothing else has opened the number
// again.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFdTest, TheLastOwnerClosesAndReleaseHandsTheDescriptorOn) {
  const int first = OpenNull();
  const int second = OpenNull();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  {
    host::os::UniqueFd owner(first);
    host::os::UniqueFd moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_TRUE(moved);
    EXPECT_EQ(moved.get(), first);
    host::os::UniqueFd& same = moved;
    // An assignment that closed its own descriptor before taking the other's would lose first
    // here.
    moved = std::move(same);
    EXPECT_EQ(moved.get(), first) << "a move onto itself keeps the descriptor";
    moved.reset(first);
    EXPECT_TRUE(IsOpen(first)) << "a reset to the held descriptor keeps it open";
    // Ownership passes to second, so the end of the block closes second and not first.
    moved.reset(second);
    EXPECT_FALSE(IsOpen(first)) << "a reset closes the one held before";
    EXPECT_TRUE(IsOpen(second));
  }
  EXPECT_FALSE(IsOpen(second)) << "the owner's end closes it";

  const int third = OpenNull();
  ASSERT_GE(third, 0);
  {
    host::os::UniqueFd owner(third);
    // After release the owner holds -1 and its destructor closes nothing, so the test has to close
    // third itself.
    EXPECT_EQ(owner.release(), third);
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(owner.get(), -1);
  }
  EXPECT_TRUE(IsOpen(third)) << "a released descriptor stays open";
  close(third);
}

}  // namespace
