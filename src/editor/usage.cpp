/*
 * Answers the switches that only ask for information, before any door work. The usage text is a
 * fixed template with three placeholders; for help it is copied, each placeholder is filled with
 * text fetched from the code that owns the options, exit codes or drop-file types, and the result
 * is printed. The caller gets an exit code when something was printed, or no value when it should
 * carry on.
 */
#include "editor/usage.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "door/drop_file.h"
#include "editor/long_options.h"
#include "host/os/exit_codes.h"

namespace editor {

namespace {

// --help: the long options' lines go in place of "{options}", the exit
// codes' in place of "{exit codes}", the drop-file types that name the node
// in place of "{node types}".
constexpr std::string_view kUsage = R"(Usage: skorpad [/L] [/N<node>] [/P<path>] [/?]
       skorpad --check [/L] [/N<node>] [/P<path>]
       skorpad --watch [N] [--read-only] [--follow]
       skorpad --spy [N] [--follow] | --chat N | --hangup N | --kick N
       skorpad --nodes [--json] | --help | --version
       skorpad --scores [--format=FORMAT] [--top N] [--data DIR]
       skorpad --set N FIELD=VALUE... | --blank N [--data DIR]
       skorpad --reset [--yes] | --import FILE [--data DIR]

Zandrell Stakka Editor: the sysop's editor of STAKKA.DAT, run as a BBS door.
It reads SKORPAD.CFG in the current directory and the drop file it names.

  /L           local login at the console (no drop file, no modem)
  /N<node>     the node number (drop-file types {node types}; default 1)
  /P<path>     the drop-file directory instead of line 2 of SKORPAD.CFG
  /?           the door's own help screen
  "-" works as well as "/", and the letters in either case.

{options}

Settings (environment):
  DOOR_COM<n>      the line behind COM n: a device (/dev/ttyS0), fd:N,
                   telnet:N, serial:N, stdio, stdio:telnet, tcp:HOST:PORT or
                   tcp:HOST:PORT:telnet (default /dev/ttyS<n-1>); DOOR_COM1
                   set names the line over DOOR32.SYS too
  DOOR_DRIVE_<X>   the directory DOS drive X: stands for (default /)
  DOOR_CHARSET     cp437 or utf8, the caller's character set (default cp437)
  DOOR_DEL         auto, delete or backspace: what the caller's DEL means
                   (default auto)
  DOOR_LOG         the door log's file (default SKORPAD.LOG in the current
                   directory; empty: no log)
  DOOR_CONSOLE     the console socket directory (unset: /run/skorpad when
                   it exists, else the current directory; empty: none)
  DOOR_CONSOLE_GROUP
                   the sysops' group (name or gid) that may watch every node
                   (unset: a set-gid console directory's group, else none)
  DOOR_NODE        auto: the drop file's node when free, else the lowest
                   free node (unset: the drop file's node)
  DOOR_MIN_SECURITY
                   the lowest security level of a caller from a drop file;
                   a caller below it is turned away (unset: no minimum)

Exit codes:
{exit codes}

The door log (SKORPAD.LOG, or DOOR_LOG) has a line for each start, each change
to STAKKA.DAT, each report and each end with its reason.
)";

// The usage with a placeholder replaced by its text.
void FillIn(std::string& usage, std::string_view placeholder, const std::string& lines) {
  // Replaces the first occurrence only. The placeholder must be in the text: if it is not, find
  // gives npos and replace throws std::out_of_range. A placeholder renamed in the template must
  // therefore be renamed in the call too.
  usage.replace(usage.find(placeholder), placeholder.size(), lines);
}

}  // namespace

// Help is tested first, so "--version --help" prints the usage alone. "/?" is not looked for here
// and gives no value.
std::optional<int> AnswerInformationSwitch(const std::vector<std::string>& parameters) {
  if (HasArgument(parameters, "--help") || HasArgument(parameters, "-h")) {
    std::string usage(kUsage);
    // The newline is replaced along with the placeholder, so the inserted lines must end with
    // their own.
    FillIn(usage, "{options}\n", LongOptionsHelp());
    FillIn(usage, "{exit codes}\n", host::os::ExitCodesHelp());
    // No newline in this one: it stands inside the /N line, and the text after it must stay on
    // that line.
    FillIn(usage, "{node types}", door::NodeDropFileTypesText());
    // fputs adds no newline; the template already ends with one.
    std::fputs(usage.c_str(), stdout);
    return host::os::CodeOf(host::os::ExitCode::ended);
  }
  if (HasArgument(parameters, "--version")) {
    // The literals are joined at compile time, so SKORPAD_VERSION must be a string literal; puts
    // adds the newline.
    std::puts("skorpad " SKORPAD_VERSION " (Zandrell Stakka Editor)");
    return host::os::CodeOf(host::os::ExitCode::ended);
  }
  // Not the same as 0: a caller must test whether a value is there, since the code for an answered
  // switch is itself 0.
  return std::nullopt;
}

}  // namespace editor
