#include "editor/shell_scores.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>

#include "door/door_config.h"
#include "editor/editor_config.h"
#include "editor/long_options.h"
#include "editor/score_file.h"
#include "editor/setup_check.h"
#include "editor/shell_scores_forms.h"
#include "editor/shell_scores_input.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/exit_codes.h"
#include "host/os/shared_open.h"
#include "host/os/shell_process.h"
#include "host/sysop/sysop_terminal.h"
#include "kit/settings.h"
#include "util/text.h"

namespace editor {

namespace {

enum class Action { none, scores, set, blank, reset, import };

// The options of these commands, as the program's table of long options
// lists them (it gives where each one's value stands): the commands, and
// the options that go with them (Action::none).
struct ShellOption {
  std::string_view name;
  Action action;
};

constexpr ShellOption kShellOptions[] = {
    {"--scores", Action::scores}, {"--set", Action::set},       {"--blank", Action::blank},
    {"--reset", Action::reset},   {"--import", Action::import}, {"--format", Action::none},
    {"--top", Action::none},      {"--data", Action::none},     {"--yes", Action::none},
};

struct ShellCommand {
  Action action = Action::none;
  std::string_view actionName;
  std::string record;                    // --set, --blank
  std::vector<std::string> assignments;  // --set's FIELD=VALUE
  std::string importFile;
  std::optional<std::string> dataDirectory;
  std::optional<ListForm> form;
  std::optional<std::int64_t> top;
  bool yes = false;
};

std::string_view OptionName(std::string_view parameter) { return parameter.substr(0, parameter.find('=')); }

const ShellOption* ShellOptionNamed(std::string_view name) {
  for (const ShellOption& option : kShellOptions)
    if (option.name == name) return &option;
  return nullptr;
}

const LongOption& LongOptionNamed(std::string_view name) {
  const std::span<const LongOption> options = LongOptions();
  return *std::find_if(options.begin(), options.end(), [&](const LongOption& option) { return option.name == name; });
}

std::string TakeOption(const ShellOption& option, const std::string& value, ShellCommand& command) {
  if (option.action != Action::none) {
    if (command.action != Action::none)
      return "one command at a time: " + std::string(command.actionName) + " and " + std::string(option.name);
    command.action = option.action;
    command.actionName = option.name;
  }
  if (option.name == "--set" || option.name == "--blank") command.record = value;
  if (option.name == "--import") command.importFile = value;
  // The table has checked the form and the count.
  if (option.name == "--format") command.form = ListFormNamed(value);
  if (option.name == "--top") command.top = util::StrToNum(value);
  if (option.name == "--data") command.dataDirectory = value;
  if (option.name == "--yes") command.yes = true;
  return {};
}

// What goes with which command.
std::string CheckCombination(const ShellCommand& command) {
  if (command.action == Action::none) return "give one of --scores, --set, --blank, --reset, --import";
  const bool listing = command.action == Action::scores;
  if (!listing && (command.form || command.top)) return "--format and --top go with --scores";
  if (command.yes && command.action != Action::reset) return "--yes goes with --reset";
  if (command.action == Action::set && command.assignments.empty())
    return "--set " + command.record + ": give FIELD=VALUE (name, level, lines, score)";
  return {};
}

// The long options are known and have their values (the table's check came
// first); what is left to refuse is an option or word of another command.
std::string ParseShellCommand(const std::vector<std::string>& parameters, ShellCommand& command) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const std::string& parameter = parameters[i];
    const ShellOption* option = parameter.starts_with("--") ? ShellOptionNamed(OptionName(parameter)) : nullptr;
    if (option == nullptr) return "'" + util::VisibleText(parameter) + "' does not go with these commands";
    std::string value;
    const OptionValue where = LongOptionNamed(option->name).value;
    if (where == OptionValue::attached) value = parameter.substr(parameter.find('=') + 1);
    if (where == OptionValue::next) value = parameters[++i];
    if (std::string fault = TakeOption(*option, value, command); !fault.empty()) return fault;
    if (option->action == Action::set)
      while (i + 1 < parameters.size() && !parameters[i + 1].starts_with("--"))
        command.assignments.push_back(parameters[++i]);
  }
  return CheckCombination(command);
}

// ---- The end of every command ------------------------------------------------

[[noreturn]] void EndWithFault(const std::string& fault) {
  host::os::SetEndReason(fault);
  host::os::ExitWithMessage(host::os::kScoresRefused, "skorpad: " + fault);
}

[[noreturn]] void EndWithUsageFault(const std::string& fault) {
  host::os::ExitWithMessage(host::os::kScoresRefused, "skorpad: " + fault + "\nTry 'skorpad --help'.");
}

// The log takes the lines of a command that writes, from the moment every
// value has been checked: a refused command changed nothing.
void LogFromNowOn() {
  host::os::SetDoorLogShellUser(host::os::RealUserId());
  host::os::TurnDoorLogOn();
}

[[noreturn]] void EndDone(const std::string& what) {
  host::os::SetEndReason(what);
  host::os::Exit(host::os::ExitCode::ended);
}

// STAKKA.DAT found and counted as the door finds it: through line 5 of
// SKORPAD.CFG (the configuration read as the door reads it), or in the
// directory --data names.
void FindScoreFile(const ShellCommand& command) {
  if (command.dataDirectory) {
    UseDataPath(std::filesystem::absolute(*command.dataDirectory).string());
    return;
  }
  door::DoorConfigLines lines;
  door::ReadDoorConfig(lines);
  LoadEditorConfig();
}

// ---- The commands -----------------------------------------------------------------

// A listing that did not reach standard output whole (a full disk, a
// closed pipe) ends in the I/O error stop, never with 0: a script's copy
// kept before a reset must not be taken for written.
void WriteListing(const std::string& listing) {
  if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() || std::fflush(stdout) != 0)
    host::os::StopOnOsError("WriteListing");
}

[[noreturn]] void ListScores(const ShellCommand& command) {
  const std::vector<ScoreRecord> records = ReadAllRecords();
  const ListForm form = command.form.value_or(ListForm::table);
  const bool bulletin = form == ListForm::ans || form == ListForm::txt;
  const std::optional<std::int64_t> top =
      bulletin ? std::min(command.top.value_or(kBulletinRecords), kBulletinRecords) : command.top;
  WriteListing(FormatListing(form, ListedRecords(records, top), records.size()));
  host::os::Exit(host::os::ExitCode::ended);
}

std::int64_t CheckedRecord(const ShellCommand& command) {
  std::int64_t number = 0;
  const std::string fault = CheckRecordNumber(command.record, Editor.recordCount, number);
  if (!fault.empty()) EndWithFault(std::string(command.actionName) + " " + command.record + ": " + fault);
  return number;
}

[[noreturn]] void SetFields(const ShellCommand& command) {
  RecordEdit edit;
  edit.number = CheckedRecord(command);
  for (const std::string& assignment : command.assignments) {
    const std::size_t equals = assignment.find('=');
    const std::string fault =
        equals == std::string::npos
            ? assignment + ": give FIELD=VALUE (name, level, lines, score)"
            : TakeFieldValue(assignment.substr(0, equals), assignment.substr(equals + 1), ValueKind::any, edit);
    if (!fault.empty()) EndWithFault("--set " + command.record + ": " + fault);
  }
  LogFromNowOn();
  StoreRecordEdits({edit});
  EndDone("record " + std::to_string(edit.number) + " set from the shell");
}

[[noreturn]] void BlankRecord(const ShellCommand& command) {
  RecordEdit edit;
  edit.number = CheckedRecord(command);
  MakeBlankRecord(edit.fields);
  for (const ScoreField field : {ScoreField::name, ScoreField::level, ScoreField::lines, ScoreField::score})
    edit.Give(field);
  LogFromNowOn();
  StoreRecordEdits({edit});
  EndDone("record " + std::to_string(edit.number) + " blanked from the shell");
}

// On a terminal the sysop is asked; a script must say --yes.
bool ResetConfirmed() {
  std::fputs("Are you sure? [y/N] ", stderr);
  std::fflush(stderr);
  const std::optional<std::string> answer = host::os::ReadStandardInputLine();
  // Ctrl-C at the question ends the program as an interrupt, not as a no.
  host::os::EndByInterruptWhenSignalled();
  const std::string word = answer ? util::TrimSpaces(*answer) : std::string();
  return word == "y" || word == "Y" || word == "yes" || word == "Yes" || word == "YES";
}

[[noreturn]] void ResetRecords(const ShellCommand& command) {
  if (!command.yes && !ResetConfirmed()) EndDone("reset not confirmed, nothing changed");
  LogFromNowOn();
  OpenScoreFile();
  WriteBlankRecords();
  CloseScoreFile();
  EndDone("records 1 to 28 reset from the shell");
}

std::string ReadImportFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) EndWithFault("cannot read " + file + ": " + std::strerror(errno));
  // A folder opens as a stream and reads as nothing.
  if (std::filesystem::is_directory(file)) EndWithFault("cannot read " + file + ": " + std::strerror(EISDIR));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

[[noreturn]] void ImportRecords(const ShellCommand& command) {
  const std::string text = ReadImportFile(command.importFile);
  const ImportedEdits imported = ParseImport(text, Editor.recordCount);
  if (!imported.fault.empty()) EndWithFault(command.importFile + " " + imported.fault);
  LogFromNowOn();
  StoreRecordEdits(imported.edits);
  const std::size_t count = imported.edits.size();
  EndDone(std::to_string(count) + (count == 1 ? " record" : " records") + " imported from the shell");
}

}  // namespace

bool IsShellScoresCommand(const std::vector<std::string>& parameters) {
  return std::any_of(parameters.begin(), parameters.end(),
                     [](const std::string& parameter) { return ShellOptionNamed(OptionName(parameter)) != nullptr; });
}

void RunShellScores(const std::vector<std::string>& parameters) {
  host::os::InstallSignalHandlers();
  // A script killed while it waits ends by the signal, not with success.
  host::os::EndTerminationsAsInterrupts();
  host::sysop::StartScriptTerminal();
  PrepareRun({});
  host::os::TurnDoorLogOff();
  // Whatever the score file's reports send as door output stays local:
  // there is no line.
  kit::CallerInfo.localMode = true;
  ShellCommand command;
  if (std::string fault = ParseShellCommand(parameters, command); !fault.empty()) EndWithUsageFault(fault);
  // A reset from a script without --yes asks nobody and changes nothing.
  if (command.action == Action::reset && !command.yes && !host::os::StandardInputIsTerminal())
    EndWithUsageFault("--reset without a terminal to ask on needs --yes; nothing changed");
  if (command.action == Action::scores) Editor.access = host::os::RecordAccess::readOnly;
  FindScoreFile(command);
  switch (command.action) {
    case Action::scores: ListScores(command);
    case Action::set: SetFields(command);
    case Action::blank: BlankRecord(command);
    case Action::reset: ResetRecords(command);
    case Action::import: ImportRecords(command);
    case Action::none: break;
  }
  EndWithUsageFault("no command");
}

}  // namespace editor
