#include "host/line/line_settings.h"

#include <strings.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <map>

#include "host/line/line_table.h"

namespace host::line {

std::string LineSetting(std::uint16_t port) {
  if (const auto assigned = Lines().assigned.find(port); assigned != Lines().assigned.end()) return assigned->second;
  const std::string variable = "DOOR_COM" + std::to_string(port + 1);
  const char* value = std::getenv(variable.c_str());
  return value != nullptr ? std::string(value) : "/dev/ttyS" + std::to_string(port);
}

int DescriptorNumber(std::string_view text) {
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  return error == std::errc() && end == text.data() + text.size() ? fd : -1;
}

StdioSetting StdioSettingOf(std::string_view setting) {
  if (setting == "stdio") return StdioSetting::raw;
  if (setting == "stdio:telnet") return StdioSetting::telnet;
  return StdioSetting::none;
}

bool CallerOnStandardStreams() {
  constexpr std::string_view kPrefix = "DOOR_COM";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (!text.starts_with(kPrefix) || equals == std::string_view::npos) continue;
    const std::string_view number = text.substr(kPrefix.size(), equals - kPrefix.size());
    const bool numbered = !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
    if (numbered && StdioSettingOf(text.substr(equals + 1)) != StdioSetting::none) return true;
  }
  return false;
}

void AssignLine(std::uint16_t port, std::string_view setting) { Lines().assigned[port] = std::string(setting); }

bool CallerSpeaksUtf8() {
  const char* charset = std::getenv("DOOR_CHARSET");
  return charset != nullptr && (strcasecmp(charset, "utf8") == 0 || strcasecmp(charset, "utf-8") == 0);
}

DelSetting CallerDelSetting() {
  const char* setting = std::getenv("DOOR_DEL");
  if (setting == nullptr) return DelSetting::automatic;
  if (strcasecmp(setting, "delete") == 0) return DelSetting::deletes;
  if (strcasecmp(setting, "backspace") == 0) return DelSetting::backspace;
  return DelSetting::automatic;
}

void ClearAssignedLines() { Lines().assigned.clear(); }

}  // namespace host::line
