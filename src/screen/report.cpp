/*
 * Writes reports character by character to the local console and hands each one to the sysop's
 * echo with the given logging choice. ConsolePrint takes out the colour codes and passes the rest
 * to ConsoleWrite; EchoReportLine feeds the echo alone.
 */
#include "screen/report.h"

#include <cstddef>
#include <cstdint>

#include "host/sysop/sysop_terminal.h"
#include "screen/console.h"
#include "util/text.h"

namespace screen {

namespace {

// Characters a pipe code of ConsolePrint takes after its bar.
constexpr std::size_t kPipeCodeDigits = 2;

// Looks back two characters at most and not past the start: in "|11a" both digits find the bar,
// the "a" does not.
bool FollowsBar(std::string_view text, std::size_t i) {
  for (std::size_t back = 1; back <= kPipeCodeDigits && back <= i; ++back)
    if (text[i - back] == '|') return true;
  return false;
}

void SetForegroundFromCode(std::string_view text, std::size_t bar) {
  // A bar that ends the text is still in range and yields an empty code.
  const std::int32_t value = util::StrToNum(text.substr(bar + 1, kPipeCodeDigits));
  ConsoleSetForeground(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

void ConsolePrint(std::string_view text, ReportLogging logging) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|') SetForegroundFromCode(text, i);
    if (text[i] != '|' && !FollowsBar(text, i)) ConsoleWrite(text.substr(i, 1), logging);
  }
}

void ConsoleWrite(std::string_view text, ReportLogging logging) {
  for (unsigned char ch : text) {
    ConsolePutChar(ch);
    host::sysop::EchoReport(ch, logging);
  }
}

void ConsoleWriteLn(std::string_view text, ReportLogging logging) {
  ConsoleWrite(text, logging);
  ConsoleWrite("\r\n", logging);
}

void EchoReportLine(std::string_view text) {
  for (unsigned char ch : text) host::sysop::EchoReport(ch);
  host::sysop::EchoReport('\n');
}

}  // namespace screen
