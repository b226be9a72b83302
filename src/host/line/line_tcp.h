#pragma once
// A line the door makes itself: "tcp:HOST:PORT" or "tcp:HOST:PORT:telnet",
// a connection to a BBS (or an emulator's serial bridge) that listens for the
// door. Only the address given is contacted.
#include <optional>
#include <string>
#include <string_view>

namespace host::line {

struct TcpAddress {
  std::string host;  // a name or a numeric address; an IPv6 one may stand in brackets
  std::string port;
  bool telnet = false;
};

// Whether the setting names a tcp: line at all.
bool IsTcpSetting(std::string_view setting);

// The address of a tcp: setting; none when it is not of the form
// tcp:HOST:PORT[:telnet] with a port from 1 to 65535.
std::optional<TcpAddress> TcpAddressOf(std::string_view setting);

// Connects to the address, a refused connection tried again, within the time
// an open's retries take; the connected socket (non-blocking), or -1 with
// why it failed in failure.
int ConnectTcp(const TcpAddress& address, std::string& failure);

}  // namespace host::line
