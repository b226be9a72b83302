#pragma once
// Opening the line a setting names: a serial device, a handed-over
// descriptor (a connection or a serial device), the standard streams of a
// stdio door, or a tcp: connection the door makes.
#include <string>

#include "host/line/line_table.h"

namespace host::line {

// Opens the line into line; false when it cannot be used (what it was
// handed may be half taken: the caller puts it back).
bool OpenLine(const std::string& name, Line& line);

}  // namespace host::line
