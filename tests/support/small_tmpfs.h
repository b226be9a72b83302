#pragma once
// A small tmpfs over a directory (64 KiB unless told), unmounted when done:
// for tests of a full or read-only file system (needs root).
#include <filesystem>
#include <string>

namespace testing_support {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::filesystem::path& at, std::string size = "64k");
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  // From now on nothing can be written to it.
  bool MakeReadOnly() const;
  const std::string& Error() const { return error_; }

  // Writes a filler file until the file system is full.
  void Fill() const;

 private:
  std::filesystem::path at_;
  std::string options_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace testing_support
