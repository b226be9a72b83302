// The descriptors the program starts with, told from those it opens itself.
#include "host/os/inherited_fds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// On Linux the character device 1, 3 is /dev/null, so the descriptor is known by its device and
// not by a path.
bool IsDevNull(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3;
}

// In a child, which may close its standard input: what is wrong, one name
// per finding; empty when all is right.
[[noreturn]] void StartWithStandardInputClosed() {
  // The pipe stands for descriptors handed over by a parent, so it must be open before they are
  // noted. Exit code 2 tells a failed pipe from a finding, which ends with 1.
  int passed[2];
  if (pipe(passed) != 0) std::_Exit(2);
  close(STDIN_FILENO);
  host::os::NoteInheritedDescriptors();
  // Had descriptor 0 stayed free, this open would get it, and the check that own is above standard
  // error would fail.
  const int own = open("/dev/null", O_RDONLY);
  std::string wrong;
  const auto check = [&wrong](bool right, const char* finding) {
    if (!right) wrong += std::string(finding) + " ";
  };
  check(host::os::DescriptorInherited(passed[0]) && host::os::DescriptorInherited(passed[1]), "passed-not-inherited");
  check(host::os::DescriptorInherited(STDERR_FILENO), "stderr-not-inherited");
  check(IsDevNull(STDIN_FILENO), "stdin-not-dev-null");
  check(!host::os::DescriptorInherited(STDIN_FILENO), "filled-stdin-inherited");
  check(own > STDERR_FILENO && !host::os::DescriptorInherited(own), "own-inherited");
  check(!host::os::DescriptorInherited(-1), "minus-one-inherited");
  std::fputs(wrong.c_str(), stderr);
  std::_Exit(wrong.empty() ? 0 : 1);
}

TEST(InheritedFdsTest, OnlyDescriptorsOpenAtTheStartAreInheritedAndAClosedStandardOneIsFilled) {
  EXPECT_EXIT(StartWithStandardInputClosed(), ::testing::ExitedWithCode(0), "^$");
}

TEST(InheritedFdsTest, BeforeTheyAreNotedEveryOpenDescriptorCounts) {
  // Drops what an earlier note in this process recorded; without a note the answer follows whether
  // the descriptor is open at that moment.
  host::os::ResetInheritedFds();
  const int fd = open("/dev/null", O_RDONLY);
  EXPECT_TRUE(host::os::DescriptorInherited(fd));
  close(fd);
  EXPECT_FALSE(host::os::DescriptorInherited(fd));
}

}  // namespace
