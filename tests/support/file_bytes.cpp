/*
 * Reads and writes whole files in binary mode, so line ends and control bytes pass unchanged.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <sstream>

namespace testing_support {

std::filesystem::path ScoresPath(const TempBbs& bbs) { return bbs.Root() / "DATA" / "STAKKA.DAT"; }

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened gives "", the same as an empty one.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes with this statement, so the bytes are written out before the
  // return.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testing_support
