#include "host/watch/watch_connect.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "host/os/clock.h"
#include "host/os/exit.h"
#include "host/watch/console_access.h"
#include "host/watch/node_socket.h"
#include "pc/visible_text.h"

namespace host::watch {

namespace {

// The most of a refusal's text shown.
constexpr std::size_t kRefusalMax = 512;

// The node of a file name "skorpad-node<N>.sock".
std::optional<unsigned> NodeOfName(std::string_view name) {
  const std::string prefix = "skorpad-node", suffix = ".sock";
  if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
    return std::nullopt;
  return NodeNumber(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// The directory of a socket's path, which is always the directory, "/" and
// the name.
std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

Reach ReachOfError(int error) {
  switch (error) {
    case ECONNREFUSED: return Reach::gone;
    case ENOENT: return Reach::absent;
    case EAGAIN: return Reach::busy;
    default: return Reach::unreachable;
  }
}

}  // namespace

std::optional<unsigned> NodeNumber(std::string_view text) {
  unsigned node = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), node);
  if (error != std::errc() || end != text.data() + text.size() || node == 0 || node > 255) return std::nullopt;
  return node;
}

std::vector<NodeSocketFile> NodeSocketFiles(const std::string& directory) {
  std::vector<NodeSocketFile> sockets;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return sockets;
  while (const dirent* entry = readdir(dir))
    if (const auto node = NodeOfName(entry->d_name)) sockets.push_back({*node, directory + "/" + entry->d_name});
  closedir(dir);
  std::sort(sockets.begin(), sockets.end(),
            [](const NodeSocketFile& a, const NodeSocketFile& b) { return a.node < b.node; });
  return sockets;
}

std::string NodeSocketPath(const std::string& directory, unsigned node) {
  return directory + "/" + NodeSocketName(node);
}

Connection ConnectTo(const std::string& path) {
  Connection c;
  struct stat st {};
  sockaddr_un address{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || !SocketAddressFor(path, address)) {
    if (errno == ENOENT) c.reach = Reach::absent;
    c.problem = "no console socket at " + pc::VisibleText(path);
    return c;
  }
  // Never blocking: a door that takes no connection now (stopped, or its
  // queue full) or reads nothing holds no one up.
  c.fd.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (c.fd && connect(c.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::optional<std::string> distrust = DistrustOf(c.fd.get(), DirectoryOf(path), path);
    c.reach = distrust ? Reach::unreachable : Reach::answered;
    c.doorUser = PeerUid(c.fd.get());
    if (distrust) c.problem = "not trusted: " + *distrust;
  } else {
    const int error = errno;
    c.reach = ReachOfError(error);
    c.problem = pc::VisibleText(path) + ": " +
                (error == EAGAIN ? "its door takes no connection now (stopped, or busy)" : std::strerror(error));
  }
  if (c.reach != Reach::answered) c.fd.reset();
  return c;
}

bool WaitBefore(int fd, short events, std::int64_t deadline) {
  for (std::int64_t left; (left = deadline - os::MonotonicMs()) > 0;) {
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && (errno != EINTR || os::StopSignalled())) return false;
  }
  return false;
}

bool SendBefore(int fd, std::string_view bytes, std::int64_t deadline) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const bool again = n < 0 && (errno == EINTR || (errno == EAGAIN && WaitBefore(fd, POLLOUT, deadline)));
    if (!again) return false;
  }
  return true;
}

std::string ReplyBefore(int fd, std::int64_t deadline) {
  char bytes[4096];
  while (WaitBefore(fd, POLLIN, deadline)) {
    const ssize_t n = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n > 0) return std::string(bytes, static_cast<std::size_t>(n));
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
  }
  return std::string();
}

bool IsTextLine(const std::string& reply) { return !reply.empty() && static_cast<std::uint8_t>(reply[0]) >= ' '; }

std::string RefusalText(int fd, std::string text, std::int64_t deadline) {
  while (text.size() < kRefusalMax && text.find('\n') == std::string::npos) {
    const std::string more = ReplyBefore(fd, deadline);
    if (more.empty()) break;
    text += more;
  }
  text = text.substr(0, std::min(text.find('\n'), kRefusalMax));
  return text;
}

std::optional<NodeReport> QueryNode(int fd, std::int64_t deadline) {
  if (!SendBefore(fd, EncodeWire(WireType::hello, std::string(1, kRoleQuery)), deadline)) return std::nullopt;
  WireReader reader;
  std::vector<WireMessage> messages;
  for (std::string bytes; messages.empty();) {
    bytes = ReplyBefore(fd, deadline);
    if (bytes.empty() || !reader.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), messages))
      return std::nullopt;
  }
  NodeReport report;
  if (messages[0].type != WireType::status || !DecodeNodeReport(messages[0].payload, report)) return std::nullopt;
  return report;
}

}  // namespace host::watch
