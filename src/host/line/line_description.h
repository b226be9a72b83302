#pragma once
// What stands behind an open line, as the node list shows it: the kind of
// connection and, for a network socket, the far end's address.
#include <cstdint>
#include <string>

namespace host::line {

struct LineDescription {
  std::string kind;     // "socket", "pty", "serial", "pipe"; "none" when the port is not open
  std::string address;  // a network socket's far end, "203.0.113.7:4711" or "[2001:db8::1]:23"
};

LineDescription DescribeLine(std::uint16_t port);

}  // namespace host::line
