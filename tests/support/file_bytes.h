#pragma once
// Whole files as bytes, for tests that look at what the program wrote: a
// file's bytes, a file written whole, and the sample BBS's STAKKA.DAT.
#include <filesystem>
#include <string>

#include "support/bbs_session.h"

namespace testing_support {

std::filesystem::path ScoresPath(const TempBbs& bbs);
std::string ReadBytes(const std::filesystem::path& path);
// Writes the file whole, its directories made first.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
