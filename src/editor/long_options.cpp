/*
 * Judges the command line's long options against one table and prints their part of --help from
 * the same table, so a new option needs only its line there. RefuseUnknownOptions is main's way
 * in: LongOptionFault walks the arguments, OptionFault looks each long one up and checks its
 * value, and the first fault becomes a line on standard error and an exit code. Nothing is carried
 * out or stored here; the code that acts on an option reads the arguments again.
 */
#include "editor/long_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "editor/shell_scores_forms.h"
#include "host/os/exit_codes.h"
#include "util/text.h"

namespace editor {

namespace {

using enum OptionValue;

// Decimal digits, nothing else, for a number from least to most.
bool IsNumberIn(std::string_view text, unsigned least, unsigned most) {
  // from_chars skips no blanks and takes no sign for an unsigned number, so " 5", "+5" and "-5"
  // fail, as does an empty text. "5x" stops before the end, a number too large for the type sets
  // the error, and "007" passes as 7.
  unsigned number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && number >= least && number <= most;
}

// Gives the look-up the signature that LongOption::accepts needs.
bool IsListFormName(std::string_view name) { return ListFormNamed(name).has_value(); }

// A count of records.
bool IsTopCount(std::string_view text) { return IsNumberIn(text, 1, kMostRecords); }

// A line each: name, short name, value, its check, the value as --help shows
// it, --help's text. --help lists them in this order.
constexpr auto kLongOptions = std::to_array<LongOption>({
    {"--check", "", none, nullptr, "",
     "read the whole set-up as a run would and report it, one line\n"
     "each; nothing is sent on the line and nothing is changed"},
    {"--watch", "", optionalNext, IsNodeNumber, "[N]", "watch node N's console and take it over; Ctrl-] leaves"},
    {"--read-only", "", none, nullptr, "", "with --watch: only look, no key reaches the door"},
    {"--spy", "", optionalNext, IsNodeNumber, "[N]", "watch node N's console read-only"},
    {"--follow", "", none, nullptr, "", "with --watch N or --spy N: wait for the node's\ncalls and watch each"},
    {"--chat", "", next, IsNodeNumber, "N", "watch node N with the chat started"},
    {"--hangup", "", next, IsNodeNumber, "N", "hang node N up, as Alt-H does"},
    {"--kick", "", next, IsNodeNumber, "N", "send node N's caller back, as Alt-K does"},
    {"--nodes", "", none, nullptr, "", "list the running doors of the console directory"},
    {"--json", "", none, nullptr, "", "with --nodes: the list as one JSON array"},
    {"--scores", "", none, nullptr, "", "list STAKKA.DAT: an aligned table, or the form --format gives"},
    {"--format", "", attached, IsListFormName, "=FORMAT",
     "with --scores: table, csv, json, ans (a bulletin in code page\n"
     "437 with ANSI colours, 23 lines at most) or txt (the same in ASCII)"},
    {"--top", "", next, IsTopCount, "N", "with --scores: the N best scores, highest first"},
    {"--set", "", next, nullptr, "N FIELD=VALUE...", "set fields of record N: name, level, lines, score"},
    {"--blank", "", next, nullptr, "N", "blank record N, as * in the editor"},
    {"--reset", "", none, nullptr, "", "blank records 1 to 28, as = in the editor; asks on a terminal"},
    {"--yes", "", none, nullptr, "", "with --reset: asks nothing (scripts, timed events)"},
    {"--import", "", next, nullptr, "FILE", "write the records of a csv or json listing in place"},
    {"--data", "", next, nullptr, "DIR", "STAKKA.DAT's directory instead of line 5 of SKORPAD.CFG"},
    {"--help", "-h", none, nullptr, "", "this text"},
    {"--version", "", none, nullptr, "", "the program's name and version"},
});

// Where the texts of --help's option lines start.
constexpr std::size_t kHelpColumn = 15;

// Null when there is no such option. The pointer leads into the constant table and stays good for
// the whole run. Short names are not looked up, since only arguments with "--" come this far.
const LongOption* FindLongOption(std::string_view name) {
  const auto* found = std::find_if(kLongOptions.begin(), kLongOptions.end(),
                                   [&](const LongOption& option) { return option.name == name; });
  return found == kLongOptions.end() ? nullptr : found;
}

// Only an optional value is settled by this: in "--watch /N2" the switch stays a switch. An empty
// argument is no switch.
bool IsSwitch(std::string_view argument) {
  return !argument.empty() && (argument.front() == '-' || argument.front() == '/');
}

// An option without a check takes any text, an empty one too; the command behind it has to judge
// the value.
bool Accepts(const LongOption& option, std::string_view value) {
  return option.accepts == nullptr || option.accepts(value);
}

// An argument shown back as the terminal may show it: control bytes as "?".
std::string Quoted(std::string_view text) { return "'" + util::VisibleText(text) + "'"; }

std::string UnknownOption(std::string_view argument) { return "unknown option " + Quoted(argument); }

std::string BadValue(std::string_view value, const LongOption& option) {
  return "bad value " + Quoted(value) + " for option " + Quoted(option.name);
}

// Shows the form to type, as in "option '--top' needs a value: --top N" or, with the value
// attached, "option '--format' needs a value: --format=FORMAT".
std::string NeedsValue(const LongOption& option) {
  const std::string_view separator = option.value == OptionValue::attached ? "" : " ";
  return "option " + Quoted(option.name) + " needs a value: " + std::string(option.name) + std::string(separator) +
         std::string(option.argument);
}

// The fault of the long option at parameters[at], none when it is good;
// `at` moves past a value it takes from the next argument.
std::optional<std::string> OptionFault(const std::vector<std::string>& parameters, std::size_t& at) {
  const std::string_view argument = parameters[at];
  const std::size_t equals = argument.find('=');
  // Without "=" the position is npos and substr gives the whole argument, so both forms share one
  // look-up.
  const LongOption* option = FindLongOption(argument.substr(0, equals));
  if (option == nullptr) return UnknownOption(argument);
  if (option->value == OptionValue::attached) {
    if (equals == std::string_view::npos) return NeedsValue(*option);
    // Cut at the first "=", so any further one belongs to the value. "--format=" has an empty
    // value, which goes to the check like any other.
    const std::string_view value = argument.substr(equals + 1);
    return Accepts(*option, value) ? std::nullopt : std::optional(BadValue(value, *option));
  }
  // "--watch=1": only the options that take "=" have it.
  if (equals != std::string_view::npos) return UnknownOption(argument);
  // Counts for optionalNext alone. An option that must have a value takes the next argument even
  // if it looks like a switch, so "--import /tmp/list.csv" works.
  const bool nextIsValue = at + 1 < parameters.size() && !IsSwitch(parameters[at + 1]);
  if (option->value == OptionValue::none || (option->value == OptionValue::optionalNext && !nextIsValue))
    return std::nullopt;
  // Only an option that must have a value can get here at the end of the command line.
  if (at + 1 == parameters.size()) return NeedsValue(*option);
  // Stepping onto the value keeps LongOptionFault from judging it as an option of its own. One
  // argument is taken at most: in "--set 3 level=5" the "3" goes here, and "level=5" is passed
  // over there for want of "--".
  ++at;
  return Accepts(*option, parameters[at]) ? std::nullopt : std::optional(BadValue(parameters[at], *option));
}

std::string HelpLine(const LongOption& option) {
  std::string line = "  ";
  if (!option.shortName.empty()) line += std::string(option.shortName) + ", ";
  // An option without a value gets a blank too many here, which the loop below takes off again.
  line += std::string(option.name) + (option.value == OptionValue::attached ? "" : " ") + std::string(option.argument);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // A long name puts its text on the next line.
  line += line.size() + 2 > kHelpColumn ? "\n" + std::string(kHelpColumn, ' ')
                                        : std::string(kHelpColumn - line.size(), ' ');
  // A line end in the text is followed by the column's blanks, so that further lines stand under
  // the first. With the column at 15, "  --top N" is 9 long and gets 6 blanks; "  --format=FORMAT"
  // is 17 long and starts its text on a new line.
  for (const char ch : option.help) line += ch == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, ch);
  return line + "\n";
}

}  // namespace

std::span<const LongOption> LongOptions() { return kLongOptions; }

bool HasArgument(const std::vector<std::string>& parameters, std::string_view wanted) {
  return std::find(parameters.begin(), parameters.end(), wanted) != parameters.end();
}

// "0" and "256" are refused.
bool IsNodeNumber(std::string_view text) { return IsNumberIn(text, 1, 255); }

std::optional<std::string> LongOptionFault(const std::vector<std::string>& parameters) {
  for (std::size_t at = 0; at < parameters.size(); ++at) {
    // The DOS switches, "-h" and plain words are left to others. A bare "--" is looked up and, not
    // being in the table, refused.
    if (!parameters[at].starts_with("--")) continue;
    if (auto fault = OptionFault(parameters, at)) return fault;
  }
  return std::nullopt;
}

// Main calls this before anything else acts on the command line and returns the code at once.
std::optional<int> RefuseUnknownOptions(const std::vector<std::string>& parameters) {
  const std::optional<std::string> fault = LongOptionFault(parameters);
  if (!fault) return std::nullopt;
  std::fprintf(stderr, "skorpad: %s\nTry 'skorpad --help' for the options.\n", fault->c_str());
  return host::os::CodeOf(host::os::kCommandLineInvalid);
}

std::string LongOptionsHelp() {
  std::string text;
  for (const LongOption& option : kLongOptions) text += HelpLine(option);
  return text;
}

}  // namespace editor
