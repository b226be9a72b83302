#pragma once
// The door log's lines as the tests read them.
#include <optional>
#include <string_view>

namespace testing_support {

// What a log line says after its "YYYY-MM-DD HH:MM:SS node N: "; nothing
// when the line does not start so.
std::optional<std::string_view> LogLineText(std::string_view line);

}  // namespace testing_support
