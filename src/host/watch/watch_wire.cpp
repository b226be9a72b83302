#include "host/watch/watch_wire.h"

#include <charconv>

namespace host::watch {

namespace {

bool KnownType(std::uint8_t type) {
  return type >= static_cast<std::uint8_t>(WireType::hello) && type <= static_cast<std::uint8_t>(WireType::end);
}

std::size_t PayloadLength(const std::string& header) {
  return static_cast<std::size_t>(static_cast<std::uint8_t>(header[1])) << 8 | static_cast<std::uint8_t>(header[2]);
}

constexpr std::size_t kCursorBytes = 3;
constexpr std::size_t kRowBytes = 1 + 2 * pc::kScreenColumns;

void AppendRow(std::string& out, const pc::TextScreen& screen, int row) {
  out.push_back(static_cast<char>(row));
  for (const pc::Cell& cell : screen.cells[row]) {
    out.push_back(static_cast<char>(cell.ch));
    out.push_back(static_cast<char>(cell.attr));
  }
}

bool SameRow(const pc::TextScreen& a, const pc::TextScreen& b, int row) {
  for (int column = 0; column < pc::kScreenColumns; ++column)
    if (a.cells[row][column].ch != b.cells[row][column].ch || a.cells[row][column].attr != b.cells[row][column].attr)
      return false;
  return true;
}

std::uint8_t At(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

bool NumberOf(std::string_view text, long long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

void SetField(NodeReport& report, std::string_view name, std::string_view value) {
  long long number = 0;
  const bool numeric = NumberOf(value, number);
  if (name == "caller") report.caller = value;
  if (name == "line") report.line = value;
  if (name == "address") report.address = value;
  if (name == "doing") report.doing = value;
  if (!numeric) return;
  if (name == "pid") report.pid = static_cast<long>(number);
  if (name == "since") report.since = number;
  if (name == "online") report.minutesOnline = static_cast<int>(number);
  if (name == "left") report.minutesLeft = static_cast<int>(number);
  if (name == "idle") report.minutesIdle = static_cast<int>(number);
  if (name == "watchers") report.watchers = static_cast<int>(number);
  if (name == "spies") report.spies = static_cast<int>(number);
}

}  // namespace

std::string EncodeWire(WireType type, std::string_view payload) {
  const std::size_t size = payload.size() < 0xFFFF ? payload.size() : 0xFFFF;
  std::string bytes;
  bytes.reserve(kWireHeaderSize + size);
  bytes.push_back(static_cast<char>(type));
  bytes.push_back(static_cast<char>(size >> 8));
  bytes.push_back(static_cast<char>(size & 0xFF));
  bytes.append(payload.substr(0, size));
  return bytes;
}

bool WireReader::Feed(const std::uint8_t* bytes, std::size_t size, std::vector<WireMessage>& messages) {
  for (std::size_t i = 0; i < size && !failed_; ++i) {
    held_.push_back(static_cast<char>(bytes[i]));
    if (held_.size() == 1 && !KnownType(bytes[i])) failed_ = true;
    if (held_.size() < kWireHeaderSize || failed_) continue;
    const std::size_t length = PayloadLength(held_);
    if (length > maxPayload_) failed_ = true;
    if (failed_ || held_.size() < kWireHeaderSize + length) continue;
    messages.push_back({static_cast<WireType>(held_[0]), held_.substr(kWireHeaderSize)});
    held_.clear();
  }
  if (failed_) held_.clear();
  return !failed_;
}

std::string EncodeScreen(const pc::TextScreen& screen, const pc::TextScreen* before) {
  std::string out;
  out.push_back(static_cast<char>(screen.cursorColumn));
  out.push_back(static_cast<char>(screen.cursorRow));
  out.push_back(static_cast<char>(screen.cursorVisible ? 1 : 0));
  for (int row = 0; row < pc::kScreenRows; ++row)
    if (before == nullptr || !SameRow(screen, *before, row)) AppendRow(out, screen, row);
  return out;
}

bool ApplyScreen(std::string_view payload, pc::TextScreen& screen) {
  if (payload.size() < kCursorBytes || (payload.size() - kCursorBytes) % kRowBytes != 0) return false;
  const int column = At(payload, 0), row = At(payload, 1);
  if (column < 1 || column > pc::kScreenColumns || row < 1 || row > pc::kScreenRows || At(payload, 2) > 1) return false;
  for (std::size_t at = kCursorBytes; at < payload.size(); at += kRowBytes) {
    const int r = At(payload, at);
    if (r >= pc::kScreenRows) return false;
    for (int c = 0; c < pc::kScreenColumns; ++c)
      screen.cells[r][c] = {At(payload, at + 1 + std::size_t{2} * c), At(payload, at + 2 + std::size_t{2} * c)};
  }
  screen.cursorColumn = column;
  screen.cursorRow = row;
  screen.cursorVisible = At(payload, 2) == 1;
  return true;
}

bool ValidKeys(std::string_view payload, std::size_t maxKeys) {
  if (payload.empty() || payload.size() > maxKeys) return false;
  for (std::size_t i = 0; i < payload.size(); ++i)
    if (payload[i] == 0 && ++i == payload.size()) return false;
  return true;
}

std::string EncodeNodeReport(const NodeReport& report) {
  return "pid=" + std::to_string(report.pid) + "\ncaller=" + report.caller + "\nline=" + report.line +
         "\naddress=" + report.address + "\nsince=" + std::to_string(report.since) +
         "\nonline=" + std::to_string(report.minutesOnline) + "\nleft=" + std::to_string(report.minutesLeft) +
         "\nidle=" + std::to_string(report.minutesIdle) + "\ndoing=" + report.doing +
         "\nwatchers=" + std::to_string(report.watchers) + "\nspies=" + std::to_string(report.spies) + "\n";
}

bool DecodeNodeReport(std::string_view payload, NodeReport& report) {
  while (!payload.empty()) {
    const std::size_t end = payload.find('\n');
    const std::string_view line = payload.substr(0, end);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    SetField(report, line.substr(0, equals), line.substr(equals + 1));
    payload.remove_prefix(end == std::string_view::npos ? payload.size() : end + 1);
  }
  return true;
}

}  // namespace host::watch
