#pragma once
// Whether a program opened, made or changed a file: inotify on the files
// and folders given (a folder's own files count, not those of folders
// below it).
#include <filesystem>
#include <initializer_list>
#include <string>

namespace testing_support {

class OpenWatch {
 public:
  explicit OpenWatch(std::initializer_list<std::filesystem::path> paths);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Whether anything was opened, made or changed since the watch began or
  // the last call; and forgets it.
  bool Touched();
  // The watch could not be set up.
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace testing_support
