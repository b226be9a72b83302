#include "host/line/line_tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/os/clock.h"
#include "host/os/exit.h"

namespace host::line {

namespace {

constexpr std::string_view kTcpPrefix = "tcp:";
constexpr std::string_view kTelnetSuffix = ":telnet";
// As long as an open's 5000 attempts 1 ms apart take: a BBS whose listener
// comes up a moment after it started the door is still reached.
constexpr std::int64_t kConnectBoundMs = 5000;
constexpr int kRefusedPauseMs = 50;

bool IsPortNumber(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const int port = std::stoi(std::string(text));
  return port >= 1 && port <= 65535;
}

std::string_view WithoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

int MillisecondsLeft(std::int64_t deadline) {
  return static_cast<int>(std::max<std::int64_t>(0, deadline - os::MonotonicMs()));
}

// Waits for a connection under way; its error, 0 once it is made.
int AwaitConnection(int fd, std::int64_t deadline) {
  for (;;) {
    pollfd ready{fd, POLLOUT, 0};
    const int got = os::PollFor(&ready, 1, MillisecondsLeft(deadline));
    if (got > 0) break;
    if (got == 0 || (errno != EINTR) || os::StopSignalled() || MillisecondsLeft(deadline) == 0) return ETIMEDOUT;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// One attempt at one of the address's forms; the socket, or -1 with the
// error in error.
int ConnectOnce(const addrinfo& address, std::int64_t deadline, int& error) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  error = connect(fd, address.ai_addr, address.ai_addrlen) == 0 ? 0 : errno;
  if (error == EINPROGRESS) error = AwaitConnection(fd, deadline);
  if (error == 0) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // each key's echo goes out at once
    return fd;
  }
  close(fd);
  return -1;
}

// Every form the address resolves to (a name may give IPv6 and IPv4), in
// the resolver's order; the first connection made.
int ConnectToAny(const addrinfo* addresses, std::int64_t deadline, int& error) {
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    const int fd = ConnectOnce(*address, deadline, error);
    if (fd >= 0) return fd;
  }
  return -1;
}

}  // namespace

bool IsTcpSetting(std::string_view setting) { return setting.starts_with(kTcpPrefix); }

std::optional<TcpAddress> TcpAddressOf(std::string_view setting) {
  if (!IsTcpSetting(setting)) return std::nullopt;
  std::string_view rest = setting.substr(kTcpPrefix.size());
  TcpAddress address;
  address.telnet = rest.ends_with(kTelnetSuffix);
  if (address.telnet) rest.remove_suffix(kTelnetSuffix.size());
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = WithoutBrackets(rest.substr(0, colon));
  const std::string_view port = rest.substr(colon + 1);
  if (host.empty() || !IsPortNumber(port)) return std::nullopt;
  address.host = host;
  address.port = port;
  return address;
}

int ConnectTcp(const TcpAddress& address, std::string& failure) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  if (const int error = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &addresses); error != 0) {
    failure = gai_strerror(error);
    return -1;
  }
  const std::int64_t deadline = os::MonotonicMs() + kConnectBoundMs;
  int error = 0;
  int fd = ConnectToAny(addresses, deadline, error);
  while (fd < 0 && error == ECONNREFUSED && !os::StopSignalled() && MillisecondsLeft(deadline) > 0) {
    os::PollFor(nullptr, 0, std::min(kRefusedPauseMs, MillisecondsLeft(deadline)));
    fd = ConnectToAny(addresses, deadline, error);
  }
  freeaddrinfo(addresses);
  if (fd < 0) failure = std::strerror(error);
  return fd;
}

}  // namespace host::line
