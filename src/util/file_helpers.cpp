#include "util/file_helpers.h"

#include "host/os/files.h"

namespace util {

bool FileExists(std::string_view dosName) { return host::RegularFileExists(dosName); }

}  // namespace util
