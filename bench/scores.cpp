// The scores from the shell: `skorpad --scores --format=csv` of a
// 32767-record STAKKA.DAT, start to end, beside the smallest C program that
// prints the same CSV. Printed as a Markdown table row.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "support/score_records.h"

namespace {

using bench::Clock;
using bench::Format;
using bench::Median;
using bench::Row;
using bench::Seconds;

// The row's label in main() spells out 21 and 32767 as text, so a change to either constant needs
// the same change there.
constexpr int kRuns = 21;
constexpr int kScoreRecords = 32767;

// Runs the program with its output into the file; its run time.
double TimeRun(const std::vector<std::string>& argv, const std::filesystem::path& output) {
  // The clock starts before the fork, so the time covers process creation, loading, the program's
  // own work and its exit.
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // Each run writes to the same file again; without O_TRUNC a shorter output would keep the tail
    // of the one before.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDWR);
    // _exit() skips the exit handlers and the stdio buffers copied from the parent; code 127
    // reaches the check after waitpid().
    if (out < 0 || null < 0) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal or with a nonzero code stops the bench instead of adding its time to
  // the median.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return Seconds(Clock::now() - start);
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main() {
  // mkdtemp() replaces the X's in place, so the string holds the real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "skorpad-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path data = pattern;
  // The temporary stream closes at the end of this statement, so the records are written out
  // before a child opens the file.
  std::ofstream(data / "STAKKA.DAT", std::ios::binary) << testing_support::NumberedScoreFile(kScoreRecords);
  const std::vector<std::string> listing{SKORPAD_BINARY, "--scores", "--format=csv", "--data", data.string()};
  const std::vector<std::string> baseline{SKORPAD_SCORE_CSV, (data / "STAKKA.DAT").string()};
  std::vector<double> listings, baselines;
  // Taken in turns, so that neither has the warmer cache.
  for (int run = 0; run < kRuns; ++run) {
    listings.push_back(TimeRun(listing, data / "listing.csv"));
    baselines.push_back(TimeRun(baseline, data / "baseline.csv"));
  }
  // Compares the output of the last run of each, and has to come before the directory is removed.
  if (FileText(data / "listing.csv") != FileText(data / "baseline.csv")) {
    std::fprintf(stderr, "the listing and the C program printed different CSV\n");
    return 1;
  }
  std::filesystem::remove_all(data);
  // Seconds become milliseconds: medians of 0.006 and 0.004 print as 6.00 ms (1.50 x) beside 4.00
  // ms. The limit in the last column is only text; exceeding it doesn't change the exit code.
  const double listingMs = Median(listings) * 1e3, baselineMs = Median(baselines) * 1e3;
  Row("`--scores --format=csv` of a 32767-record STAKKA.DAT, start to end, median of 21",
      Format("%.2f ms", listingMs) + Format(" (%.2f x)", listingMs / baselineMs),
      Format("%.2f ms minimal C program printing the same CSV", baselineMs), "within 2 x the C program");
  return 0;
}
