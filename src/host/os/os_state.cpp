#include "host/os/os_state.h"

namespace host::os {

namespace {

OsState osState;

}  // namespace

OsState& Os() { return osState; }

}  // namespace host::os
