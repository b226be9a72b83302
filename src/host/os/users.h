#pragma once
// Users by their numbers, as the system's user database names them.
#include <sys/types.h>

#include <string>

namespace host::os {

// The user's login name; the number when the database has none for it.
std::string UserName(uid_t uid);

// "uid 1000 (ann)", or "uid 1000" for a number without a name: how the door
// log names a user who acts on the node.
std::string UserText(uid_t uid);

}  // namespace host::os
