#pragma once
// Names of parameterised test cases from their descriptions: the words, each
// with a capital first letter, run together ("Alt-O is ESC O" gives
// "AltOIsESCO"), as test names may hold letters, digits and underscores only.
#include <cctype>
#include <string>
#include <string_view>

namespace testing_support {

inline std::string CaseName(std::string_view description) {
  std::string name;
  bool wordStart = true;
  for (const char c : description) {
    const auto ch = static_cast<unsigned char>(c);
    if (!std::isalnum(ch)) {
      wordStart = true;
      continue;
    }
    name.push_back(wordStart ? static_cast<char>(std::toupper(ch)) : c);
    wordStart = false;
  }
  return name;
}

// The name of a case whose description is its field `what` or `name`.
struct NamedByWhat {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return CaseName(info.param.what);
  }
};
struct NamedByName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return CaseName(info.param.name);
  }
};

}  // namespace testing_support
