#pragma once
// The local login: the sysop at the console gives a name; the rest of the
// caller's data are fixed values for a run without a modem.

namespace door {

void LocalLogin();

}  // namespace door
