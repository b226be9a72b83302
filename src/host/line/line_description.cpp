/*
 * Tells what stands behind an open port and, for a network socket, who is at the far end.
 * DescribeLine finds the port's descriptor in the shared line table, KindOf asks the system about
 * that descriptor, and PeerAddress is called only once the kind is a socket. Nothing is read from
 * or written to the line.
 */
#include "host/line/line_description.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "host/line/line_table.h"

namespace host::line {

namespace {

// The majors of Unix 98 pseudo-terminal slaves.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

std::string KindOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "none";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISFIFO(st.st_mode)) return "pipe";
  // The isatty test keeps other character devices, such as /dev/null, from passing as terminals;
  // they end up as "file".
  if (S_ISCHR(st.st_mode) && isatty(fd) != 0) {
    const unsigned majorNumber = major(st.st_rdev);
    // Both bounds belong to the range: major 136 or 143 gives "pty", major 4 (/dev/ttyS0) gives
    // "serial".
    return majorNumber >= kFirstPtyMajor && majorNumber <= kLastPtyMajor ? "pty" : "serial";
  }
  return "file";
}

// The far end of a TCP connection; empty for any other socket.
std::string PeerAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
    if (inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) == nullptr) return {};
    // The port arrives in network byte order: the bytes 12h 67h become 4711.
    return std::string(text) + ":" + std::to_string(ntohs(in.sin_port));
  }
  if (peer.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
    if (inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text) == nullptr) return {};
    // The brackets keep the port apart from the address's own colons.
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(in6.sin6_port));
  }
  return {};
}

}  // namespace

LineDescription DescribeLine(std::uint16_t port) {
  const auto open = Lines().open.find(port);
  // An entry can outlive its descriptor, since closing a line sets fd to -1.
  if (open == Lines().open.end() || open->second.fd < 0) return {"none", ""};
  const int fd = open->second.fd;
  LineDescription description{KindOf(fd), ""};
  if (description.kind == "socket") description.address = PeerAddress(fd);
  return description;
}

}  // namespace host::line
