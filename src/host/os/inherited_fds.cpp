#include "host/os/inherited_fds.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/os/os_state.h"

namespace host::os {

namespace {

// Where /proc cannot list them, the descriptors below this are asked one by
// one.
constexpr int kProbedDescriptors = 1024;

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// The number of a /proc/self/fd entry; -1 for "." and "..".
int EntryNumber(std::string_view name) {
  int fd = -1;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
  return error == std::errc() && end == name.data() + name.size() ? fd : -1;
}

// The open descriptors but the one that lists them; false when they cannot
// be listed.
bool ListOpenDescriptors(std::vector<int>& open) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return false;
  const int listing = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const int fd = EntryNumber(entry->d_name);
    if (fd >= 0 && fd != listing) open.push_back(fd);
  }
  closedir(dir);
  std::sort(open.begin(), open.end());
  return true;
}

// A closed standard descriptor gets /dev/null: opens take the lowest free
// number, so they are filled in order.
void FillClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (IsOpen(fd)) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

void ProbeOpenDescriptors(std::vector<int>& open) {
  for (int fd = 0; fd < kProbedDescriptors; ++fd)
    if (IsOpen(fd)) open.push_back(fd);
}

}  // namespace

void NoteInheritedDescriptors() {
  Os().inheritedFds.open.clear();
  if (!ListOpenDescriptors(Os().inheritedFds.open)) ProbeOpenDescriptors(Os().inheritedFds.open);
  Os().inheritedFds.noted = true;
  FillClosedStandardDescriptors();
}

bool DescriptorInherited(int fd) {
  if (fd < 0) return false;
  if (!Os().inheritedFds.noted) return IsOpen(fd);
  return std::binary_search(Os().inheritedFds.open.begin(), Os().inheritedFds.open.end(), fd);
}

void ResetInheritedFds() { Os().inheritedFds = InheritedFdsState{}; }

}  // namespace host::os
