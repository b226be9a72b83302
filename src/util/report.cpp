/*
 * Sends each byte of a local report to the screen first and then to the host's echo, in text
 * order.
 */
#include "host/terminal.h"
#include "screen/console.h"
#include "util/console_helpers.h"

namespace util {

void ConsoleWrite(std::string_view text) {
  for (unsigned char ch : text) {
    screen::ConsolePutChar(ch);
    host::EchoReport(ch);
  }
}

void ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
}

}  // namespace util
