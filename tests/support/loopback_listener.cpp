/*
 * Opens a TCP socket on the loopback address, lets the system pick the port, and hands out
 * connections as they come.
 */
#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

LoopbackListener::LoopbackListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left 0, so bind picks a free one and getsockname reads it back; when a step
  // fails, port_ stays 0.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 1) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}

int LoopbackListener::Accept(int timeoutMs) const {
  pollfd incoming{fd_, POLLIN, 0};
  if (poll(&incoming, 1, timeoutMs) <= 0) return -1;
  // The new descriptor belongs to the caller, who must close it.
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace testing_support
