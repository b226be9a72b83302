/*
 * Decides which line a port uses and what its setting text means. LineSetting takes the
 * environment first, then a drop file's offer, then a default device path, and ParseLineSetting
 * turns such text into a source with its descriptor, path or address. Offers live in the shared
 * line table, so OfferLine must run before the lookups meant to see them. The character set and
 * DEL choices are read from the environment afresh at each call, through one table-driven lookup.
 */
#include "host/line/line_settings.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <map>

#include "host/line/line_table.h"
#include "host/os/inherited_fds.h"

namespace host::line {

namespace {

// The sysop's DOOR_COM<n> for the port, if set.
const char* EnvironmentLine(std::uint16_t port) {
  // Ports count from 0, the variables from 1: port 0 reads DOOR_COM1.
  const std::string variable = "DOOR_COM" + std::to_string(port + 1);
  return std::getenv(variable.c_str());
}

// The name must view a string literal: ChoiceOf passes its data() to strcasecmp, which needs the
// closing zero. The same holds for the variable name given to getenv.
struct Choice {
  std::string_view name;
  std::uint8_t value;
};

// The named values of a setting, and its value when unset or empty.
struct ChoiceSetting {
  std::string_view variable;
  std::string_view allowed;
  const Choice* choices;
  std::size_t count;
  std::uint8_t byDefault;
};

enum Charset : std::uint8_t { kCp437, kUtf8 };
constexpr Choice kCharsets[] = {{"cp437", kCp437}, {"utf8", kUtf8}, {"utf-8", kUtf8}};
constexpr Choice kDelMeanings[] = {{"auto", static_cast<std::uint8_t>(DelSetting::automatic)},
                                   {"delete", static_cast<std::uint8_t>(DelSetting::deletes)},
                                   {"backspace", static_cast<std::uint8_t>(DelSetting::backspace)}};
constexpr ChoiceSetting kCharsetSetting{"DOOR_CHARSET", "cp437 or utf8", kCharsets, std::size(kCharsets), kCp437};
constexpr ChoiceSetting kDelSetting{"DOOR_DEL", "auto, delete or backspace", kDelMeanings, std::size(kDelMeanings),
                                    static_cast<std::uint8_t>(DelSetting::automatic)};

// The named value the environment gives, in either case; the default when
// the setting is unset or empty, none when it is no name the setting knows.
std::optional<std::uint8_t> ChoiceOf(const ChoiceSetting& setting) {
  const char* value = std::getenv(setting.variable.data());
  if (value == nullptr || *value == '\0') return setting.byDefault;
  const Choice* end = setting.choices + setting.count;
  const Choice* found =
      std::find_if(setting.choices, end, [&](const Choice& c) { return strcasecmp(c.name.data(), value) == 0; });
  // No default is given here, so that ValueOf can report an unknown name, while the Caller
  // functions fall back to the default themselves.
  if (found == end) return std::nullopt;
  return found->value;
}

ChoiceSettingValue ValueOf(const ChoiceSetting& setting) {
  const char* value = std::getenv(setting.variable.data());
  return {setting.variable, setting.allowed, value != nullptr ? value : "", ChoiceOf(setting).has_value()};
}

}  // namespace

std::string LineSetting(std::uint16_t port) {
  if (const char* value = EnvironmentLine(port)) return value;
  if (const auto offered = OfferedLine(port)) return *offered;
  return "/dev/ttyS" + std::to_string(port);
}

LineOrigin LineOriginOf(std::uint16_t port) {
  // Looks in the same order as LineSetting, so the origin matches the line chosen; a change to one
  // needs the other.
  if (EnvironmentLine(port) != nullptr) return LineOrigin::environment;
  return OfferedLine(port) ? LineOrigin::dropFile : LineOrigin::unset;
}

std::optional<std::string> OfferedLine(std::uint16_t port) {
  const auto found = Lines().offered.find(port);
  if (found == Lines().offered.end()) return std::nullopt;
  return found->second;
}

bool OfferedDescriptorOpen(std::uint16_t port) {
  const std::optional<std::string> offered = OfferedLine(port);
  const int fd = offered ? ParseLineSetting(*offered).fd : -1;
  // An absent offer and one without a number both arrive as -1 and fail the first test.
  return fd > 0 && os::DescriptorInherited(fd);
}

namespace {

// The descriptor number after a prefix's colon; -1 when the text is none.
int DescriptorNumber(std::string_view text) {
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  // Parsing stops at the first character that is no digit, so the end must be checked too: "7"
  // gives 7, "7x" gives -1, as do an empty text and a number too large for int.
  return error == std::errc() && end == text.data() + text.size() ? fd : -1;
}

struct DescriptorPrefix {
  std::string_view prefix;
  LineSource source;
  bool telnet;
};
constexpr DescriptorPrefix kDescriptorPrefixes[] = {
    {"fd:", LineSource::descriptor, false},
    {"telnet:", LineSource::descriptor, true},
    {"serial:", LineSource::serialDescriptor, false},
};

}  // namespace

ParsedLine ParseLineSetting(std::string_view setting) {
  ParsedLine kind;
  if (setting == "stdio" || setting == "stdio:telnet") {
    kind.source = LineSource::standardStreams;
    kind.telnet = setting == "stdio:telnet";
  } else if (IsTcpSetting(setting)) {
    kind.source = LineSource::tcp;
    // A malformed address leaves this empty but the source stays tcp, so the setting is not
    // mistaken for a device path.
    kind.address = TcpAddressOf(setting);
    kind.telnet = kind.address && kind.address->telnet;
  } else {
    kind.path = setting;
    for (const DescriptorPrefix& form : kDescriptorPrefixes) {
      if (!setting.starts_with(form.prefix)) continue;
      // Replaces the whole value, which also drops the path set above: "telnet:7" becomes a
      // descriptor source with telnet on, fd 7 and no path. With a bad number the source stays and
      // fd is -1.
      kind = ParsedLine{form.source, form.telnet, DescriptorNumber(setting.substr(form.prefix.size())), {}, {}};
      break;
    }
  }
  return kind;
}

bool CallerOnStandardStreams() {
  constexpr std::string_view kPrefix = "DOOR_COM";
  // Walks the whole environment because the port numbers in use are not known here; offers from a
  // drop file are not consulted.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (!text.starts_with(kPrefix) || equals == std::string_view::npos) continue;
    const std::string_view number = text.substr(kPrefix.size(), equals - kPrefix.size());
    // Only digits may stand between the prefix and the equals sign: DOOR_COM2=stdio counts,
    // DOOR_COMX=stdio does not.
    const bool numbered = !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
    if (numbered && ParseLineSetting(text.substr(equals + 1)).source == LineSource::standardStreams) return true;
  }
  return false;
}

// A second offer for the same port replaces the first.
void OfferLine(std::uint16_t port, std::string_view setting) { Lines().offered[port] = std::string(setting); }

bool CallerSpeaksUtf8() { return ChoiceOf(kCharsetSetting).value_or(kCharsetSetting.byDefault) == kUtf8; }

DelSetting CallerDelSetting() { return static_cast<DelSetting>(ChoiceOf(kDelSetting).value_or(kDelSetting.byDefault)); }

ChoiceSettingValue CharsetSettingValue() { return ValueOf(kCharsetSetting); }
ChoiceSettingValue DelSettingValue() { return ValueOf(kDelSetting); }

std::optional<ChoiceSettingValue> UnknownLineSetting() {
  // The order decides what is reported: with both values unknown, the caller hears of DOOR_CHARSET
  // only.
  for (const ChoiceSetting* setting : {&kCharsetSetting, &kDelSetting}) {
    if (ChoiceSettingValue value = ValueOf(*setting); !value.known) return value;
  }
  return std::nullopt;
}

void ClearOfferedLines() { Lines().offered.clear(); }

}  // namespace host::line
