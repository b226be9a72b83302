#pragma once
// A BBS that listens for its door: a TCP socket listening on a free loopback
// port, for a tcp: line the door makes itself.
#include <string>

namespace testing_support {

class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Fd() const { return fd_; }
  // 0 when the listener could not be made.
  int Port() const { return port_; }
  // "tcp:127.0.0.1:PORT".
  std::string Setting() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
  // The next connection, -1 when none came within the timeout.
  int Accept(int timeoutMs) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testing_support
