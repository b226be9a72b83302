#include "host/watch/node_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "host/os/clock.h"
#include "host/os/users.h"
#include "host/watch/node_socket.h"
#include "host/watch/watch_connect.h"
#include "pc/json_text.h"
#include "pc/visible_text.h"

namespace host::watch {

namespace {

// One door as the listing shows it: its report and the user it runs as.
struct ListedNode {
  unsigned node = 0;
  std::string user;
  NodeReport report;
};

// What became of a socket whose door is gone, as the listing says it.
std::string LeftSocketText(LeftSocket state) {
  switch (state) {
    case LeftSocket::removed: return "now removed";
    case LeftSocket::foreign: return "another user's: left in place";
    case LeftSocket::answering: return "a door answers on it again: left in place";
    case LeftSocket::locked: return "its directory stays locked: left in place";
    case LeftSocket::failed: break;
  }
  return std::string("left in place: ") + std::strerror(errno);
}

// A door that answers with its state, or the line that says why not (a
// socket whose door has ended is removed on the way).
std::optional<ListedNode> AskNode(const std::string& directory, const NodeSocketFile& socket, std::string& why) {
  const std::int64_t deadline = os::MonotonicMs() + kReplyWaitMs;
  const Connection c = ConnectTo(socket.path);
  if (c.reach == Reach::gone) {
    why = "gone: its door has ended without removing " + pc::VisibleText(socket.path) + ", " +
          LeftSocketText(RemoveLeftNodeSocket(directory, socket.path));
    return std::nullopt;
  }
  const std::optional<NodeReport> report = c.reach == Reach::answered ? QueryNode(c.fd.get(), deadline) : std::nullopt;
  if (!report) {
    why = c.problem.empty() ? "the door does not answer" : c.problem;
    return std::nullopt;
  }
  return ListedNode{socket.node, os::UserName(c.doorUser), *report};
}

// Left-aligned in a column of the width, counted in characters (a UTF-8
// letter is one).
std::string Column(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  for (const char ch : text) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
  return characters < width ? text + std::string(width - characters, ' ') : text;
}

std::optional<std::tm> LocalTime(long long since) {
  if (since <= 0) return std::nullopt;
  const auto seconds = static_cast<std::time_t>(since);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  return local;
}

std::string Formatted(const std::tm& time, const char* format) {
  char text[64];
  return std::strftime(text, sizeof text, format, &time) == 0 ? std::string() : std::string(text);
}

// "21:14" today, "12-24 21:14" on another day.
std::string SinceText(long long since) {
  const std::optional<std::tm> local = LocalTime(since);
  const std::optional<std::tm> today = LocalTime(static_cast<long long>(std::time(nullptr)));
  if (!local) return "?";
  const bool sameDay = today && today->tm_year == local->tm_year && today->tm_yday == local->tm_yday;
  return Formatted(*local, sameDay ? "%H:%M" : "%m-%d %H:%M");
}

// "2027-01-01T02:38:29+01:00": ISO 8601 in local time with its offset.
std::string SinceJson(long long since) {
  const std::optional<std::tm> local = LocalTime(since);
  if (!local) return "null";
  std::string text = Formatted(*local, "%Y-%m-%dT%H:%M:%S%z");
  if (text.size() > 2) text.insert(text.size() - 2, ":");
  return "\"" + text + "\"";
}

std::string LineText(const NodeReport& report) {
  const std::string line = pc::VisibleText(report.line.empty() ? "?" : report.line);
  return report.address.empty() ? line : line + " " + pc::VisibleText(report.address);
}

std::string WatchersText(const NodeReport& report) {
  const std::string count = std::to_string(report.watchers);
  return report.spies == 0 ? count : count + " (" + std::to_string(report.spies) + " read-only)";
}

// Two lines a node, so that the table fits an 80-column terminal: who and
// where, then the times, what it does and its watchers, indented.
constexpr std::size_t kIndent = 6;

void PrintTableHeader() {
  std::printf(
      "%s\n%s\n",
      (Column("node", kIndent) + Column("pid", 9) + Column("user", 10) + Column("caller", 24) + "line").c_str(),
      (std::string(kIndent, ' ') + Column("since", 12) + "online  left  idle  " + Column("doing", 16) + "watchers")
          .c_str());
}

void PrintTableRow(const ListedNode& n) {
  char minutes[32];
  std::snprintf(minutes, sizeof minutes, "%6d %5d %5d  ", n.report.minutesOnline, n.report.minutesLeft,
                n.report.minutesIdle);
  std::printf("%s\n%s\n",
              (Column(std::to_string(n.node), kIndent) + Column(std::to_string(n.report.pid), 9) +
               Column(pc::VisibleText(n.user), 10) + Column(pc::VisibleUtf8(n.report.caller), 24) + LineText(n.report))
                  .c_str(),
              (std::string(kIndent, ' ') + Column(SinceText(n.report.since), 12) + minutes +
               Column(pc::VisibleUtf8(n.report.doing), 16) + WatchersText(n.report))
                  .c_str());
}

std::string JsonNumber(long long number) { return std::to_string(number); }

// One object: the keys are a contract with the scripts that read them.
std::string JsonObject(const ListedNode& n) {
  const NodeReport& r = n.report;
  return "{\"node\": " + JsonNumber(n.node) + ", \"pid\": " + JsonNumber(r.pid) +
         ", \"user\": " + pc::JsonString(pc::VisibleText(n.user)) +
         ", \"caller\": " + pc::JsonString(pc::VisibleUtf8(r.caller)) +
         ", \"line\": " + pc::JsonString(pc::VisibleText(r.line)) +
         ", \"address\": " + pc::JsonString(pc::VisibleText(r.address)) + ", \"since\": " + SinceJson(r.since) +
         ", \"online_minutes\": " + JsonNumber(r.minutesOnline) + ", \"minutes_left\": " + JsonNumber(r.minutesLeft) +
         ", \"idle_minutes\": " + JsonNumber(r.minutesIdle) +
         ", \"doing\": " + pc::JsonString(pc::VisibleUtf8(r.doing)) + ", \"watchers\": " + JsonNumber(r.watchers) +
         ", \"spies\": " + JsonNumber(r.spies) + "}";
}

}  // namespace

std::vector<unsigned> ListNodes(const std::string& directory, NodeListForm form) {
  std::vector<unsigned> answering;
  const std::vector<NodeSocketFile> sockets = NodeSocketFiles(directory);
  const bool json = form == NodeListForm::json;
  if (sockets.empty() && !json) {
    std::printf("no door offers its console in %s\n", pc::VisibleText(directory).c_str());
    return answering;
  }
  if (json) {
    std::printf("[");
  } else {
    PrintTableHeader();
  }
  for (const NodeSocketFile& socket : sockets) {
    std::string why;
    const std::optional<ListedNode> listed = AskNode(directory, socket, why);
    if (!listed) {
      if (json)
        std::fprintf(stderr, "skorpad: node %u: %s\n", socket.node, why.c_str());
      else
        std::printf("%-5u %s\n", socket.node, why.c_str());
      continue;
    }
    if (json) {
      std::printf("%s\n%s", answering.empty() ? "" : ",", JsonObject(*listed).c_str());
    } else {
      PrintTableRow(*listed);
    }
    answering.push_back(socket.node);
  }
  if (json) std::printf("%s]\n", answering.empty() ? "" : "\n");
  std::fflush(stdout);
  return answering;
}

}  // namespace host::watch
