/*
 * Drops carriage returns and skips each ESC along with what follows it.
 */
#include "support/plain_text.h"

namespace testing_support {

std::string PlainText(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') continue;
    if (bytes[i] != '\x1b') {
      text.push_back(bytes[i]);
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // For ESC [ 3 1 m, i stops on the m and the outer ++i passes it.
      for (i += 2; i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~');) ++i;
    } else if (i + 1 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
      i += 2;  // a character set choice
    } else {
      ++i;
    }
  }
  return text;
}

}  // namespace testing_support
