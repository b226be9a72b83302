#pragma once
// Terminal output as plain text: escape sequences and carriage returns removed.
#include <string>

namespace testing_support {

std::string PlainText(const std::string& bytes);

}  // namespace testing_support
