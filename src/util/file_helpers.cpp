/*
 * Passes existence tests to the host layer and lets a leading slash alone decide how a file name
 * is shown.
 */
#include "util/file_helpers.h"

#include "host/os/dos_names.h"
#include "util/text.h"

namespace util {

bool FileExists(std::string_view dosName) { return host::os::RegularFileExists(dosName); }

bool IsLinuxPath(std::string_view name) { return name.starts_with('/'); }

std::string ShownPath(std::string_view name) {
  return IsLinuxPath(name) ? host::os::HostPath(name) : UpperCaseText(name);
}

}  // namespace util
