#pragma once
// The program's long options, one table: every argument that starts with
// "--" must be one of them, in the form its line gives, or the program ends
// before it opens or logs anything. The DOS switches (/L /N /P /?) keep the
// door kit's rules; "-h" stands for "--help".
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// Where an option's value stands.
enum class OptionValue {
  none,          // "--nodes"
  optionalNext,  // "--watch [N]": the next argument, unless it is a switch
  next,          // "--top N": the next argument, always
  attached,      // "--format=csv": after "=" in the same argument
};

struct LongOption {
  std::string_view name;       // "--watch"
  std::string_view shortName;  // "-h" for "--help"; most have none
  OptionValue value = OptionValue::none;
  // Whether a value is one the option takes; none: any value.
  bool (*accepts)(std::string_view value) = nullptr;
  std::string_view argument;  // how --help shows the value: "[N]", "=FORMAT"
  std::string_view help;      // --help's text; "\n" starts a further line
};

std::span<const LongOption> LongOptions();

// Whether the command line holds the argument as it stands.
bool HasArgument(const std::vector<std::string>& parameters, std::string_view wanted);

// Node numbers as the console sockets name them, 1 to 255.
bool IsNodeNumber(std::string_view text);

// What is wrong with the command line's long options: the line for standard
// error ("unknown option '--bogus'"), none when every one is known and has
// the value it takes.
std::optional<std::string> LongOptionFault(const std::vector<std::string>& parameters);

// With such a fault: the line and a hint to --help on standard error, and
// the exit code of a command line to correct; none otherwise.
std::optional<int> RefuseUnknownOptions(const std::vector<std::string>& parameters);

// The options' part of --help, a line each, the texts in a column.
std::string LongOptionsHelp();

}  // namespace editor
