/*
 * Turns DOS file names into host paths and tests whether such a name is a regular file. A name is
 * first respelt with forward slashes and a drive directory; if nothing exists under that spelling,
 * the path is walked from the left, each missing part looked up in the directory resolved so far.
 * Nothing is cached, so an answer holds only for the moment of the call.
 */
#include "host/os/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace host::os {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string DriveDirectory(char drive) {
  // Clearing bit 0x20 makes a letter upper case ('c' 0x63 becomes 'C' 0x43), so c: and C: read the
  // same variable; the caller must have checked that it is a letter.
  const char upper = static_cast<char>(drive & ~0x20);
  const std::string variable = std::string("DOOR_DRIVE_") + upper;
  const char* directory = std::getenv(variable.c_str());
  return (directory != nullptr && *directory != '\0') ? directory : "/";
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  // An empty directory means the current one: a slash here would move the name to the root.
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// The DOS name spelt as a host path, before any case matching.
std::string SpellAsHostPath(std::string_view dosName) {
  std::string name(dosName);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0])) {
    const std::string rest = name.substr(2);
    // Slashes after the colon are dropped, so C:\GAMES and C:GAMES both start at the drive's
    // directory.
    const std::size_t start = rest.find_first_not_of('/');
    return JoinPath(DriveDirectory(name[0]), start == std::string::npos ? "" : rest.substr(start));
  }
  return name;
}

bool EntryExists(const std::string& path) {
  // lstat() does not follow links, so a dangling link counts as existing and keeps its spelling.
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of the directory whose name equals the given one without regard
// to case; the first in byte order when several do.
std::optional<std::string> FindEntryIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    // Copied, because the next readdir() may overwrite the entry. Taking the lowest name makes the
    // answer independent of the directory's order: README wins over Readme.
    if (SameIgnoringCase(entryName, name) && (!found || entryName < *found)) found = std::string(entryName);
  }
  closedir(dir);
  return found;
}

// Walks the path component by component, taking for each one that does not
// exist as spelt the directory entry that matches it without regard to case.
std::string MatchCase(const std::string& path) {
  std::string resolved = (!path.empty() && path.front() == '/') ? "/" : "";
  std::size_t begin = 0;
  while (begin < path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string_view component(path.data() + begin, end - begin);
    if (!component.empty()) {
      std::string candidate = JoinPath(resolved, component);
      if (!EntryExists(candidate)) {
        // Without a match the part stays as spelt, so a file yet to be created still gets a path:
        // data/NEW.DAT becomes DATA/NEW.DAT when only DATA exists.
        if (const auto match = FindEntryIgnoringCase(resolved, component)) candidate = JoinPath(resolved, *match);
      }
      resolved = candidate;
    }
    begin = end + 1;
  }
  if (path.size() > 1 && path.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

}  // namespace

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string HostPath(std::string_view dosName) {
  std::string path = SpellAsHostPath(dosName);
  if (path.empty() || EntryExists(path)) return path;
  return MatchCase(path);
}

bool RegularFileExists(std::string_view dosName) {
  if (dosName.empty() || HasWildcards(dosName)) return false;
  struct stat info;
  // stat() follows links, so a link to a regular file counts and a dangling one does not.
  return stat(HostPath(dosName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace host::os
