#pragma once
// What a port's line would be, learnt without opening it or sending anything:
// for the set-up check.
#include <cstdint>
#include <string>

namespace host::line {

struct LineInspection {
  std::string setting;  // DOOR_COM<n>, or the line a drop file named
  std::string found;    // what stands behind it: "descriptor 3, a socket"
  bool usable = false;  // open and of a kind the driver can use
};

LineInspection InspectLine(std::uint16_t port);

}  // namespace host::line
