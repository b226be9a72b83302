#include "support/shell_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {

namespace {

// Everything left in a descriptor, from its start.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

}  // namespace

ShellRun RunSkorpad(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                    const std::string& input) {
  // Unnamed files, so that runs from several threads never meet.
  const int output = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const int errors = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  ShellRun run;
  if (output < 0 || errors < 0) return run;
  std::vector<std::string> argv{SKORPAD_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    if (in < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(output, 1);
    dup2(errors, 2);
    // Nothing of the test's own (a lock's descriptor keeps its lock alive).
    closefrom(3);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.output = ReadAll(output);
  run.errors = ReadAll(errors);
  close(output);
  close(errors);
  return run;
}

}  // namespace testing_support
