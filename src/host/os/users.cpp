/*
 * Looks a uid up in the user database and falls back to its decimal number when that gives no
 * name.
 */
#include "host/os/users.h"

#include <pwd.h>

#include <optional>
#include <vector>

namespace host::os {

namespace {

std::optional<std::string> NameOf(uid_t uid) {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  // A failed lookup, such as an entry too long for the buffer, counts as no name.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  return std::string(found->pw_name);
}

}  // namespace

std::string UserName(uid_t uid) { return NameOf(uid).value_or(std::to_string(uid)); }

std::string UserText(uid_t uid) {
  const std::optional<std::string> name = NameOf(uid);
  return "uid " + std::to_string(uid) + (name ? " (" + *name + ")" : std::string());
}

}  // namespace host::os
