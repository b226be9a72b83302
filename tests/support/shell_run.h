#pragma once
// The built program run as a script runs it: in a directory, with its
// arguments, standard input from /dev/null (or a file), standard output and
// standard error kept apart.
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ShellRun {
  int exitCode = -1;  // -1: killed, or no exit
  std::string output;
  std::string errors;
};

// Each argument is passed as it is, without a shell between.
ShellRun RunSkorpad(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                    const std::string& input = "/dev/null");

}  // namespace testing_support
