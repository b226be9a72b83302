#pragma once
// DOS names on Linux: a DOS name turned into a host path (drive letters,
// backslashes, names matched without regard to case), and the existence
// test.
#include <string>
#include <string_view>

namespace host::os {

// The host path of a DOS name: "\" becomes "/", a drive letter X: stands for
// the directory in DOOR_DRIVE_X ("/" when unset), a name starting with "/" is
// a host path, any other name is relative to the current directory. The path
// as written is tried first; only when it does not exist is each component
// that does not exist as written matched against its directory's entries
// without regard to case.
std::string HostPath(std::string_view dosName);

// True for a regular file (read-only and hidden ones count); directories,
// devices, empty names and names with wildcards give false.
bool RegularFileExists(std::string_view dosName);

// A name with * or ?: DOS opens and finds no such file.
bool HasWildcards(std::string_view name);

}  // namespace host::os
