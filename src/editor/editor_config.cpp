/*
 * Settles the directory of STAKKA.DAT and leaves it in Editor.dataPath. LoadEditorConfig takes it
 * from SKORPAD.CFG, another caller may hand one straight to UseDataPath, and both go through the
 * same test and count. A missing line or file ends the run with its reason set first, so control
 * comes back only with the file found.
 */
#include "editor/editor_config.h"

#include <string>

#include "door/text_files.h"
#include "editor/score_file.h"
#include "host/os/door_log.h"
#include "host/os/dos_names.h"
#include "host/os/exit.h"
#include "host/os/text_file.h"
#include "screen/report.h"
#include "util/file_helpers.h"

namespace editor {

namespace {

constexpr int kDoorConfigLines = 4;

[[noreturn]] void ReportMissingDataPath() {
  host::os::SetEndReason("no Zandrell data path (line 5) in SKORPAD.CFG", "add the fifth line");
  screen::ConsoleWriteLn("Error - Zandrell DATA path not found in SKORPAD.CFG");
  screen::ConsoleWriteLn("Please add a fifth line to the .CFG file with your Zandrell DATA path");
  screen::ConsoleWrite("ex: C:\\ZANDRELL\\DATA");
  host::os::Exit(host::os::ExitCode::configInvalid);
}

[[noreturn]] void ReportMissingScoreFile() {
  host::os::SetEndReason("STAKKA.DAT not found: " + host::os::HostPath(ScoreFileName()),
                         "check the fifth line and DOOR_DRIVE_X");
  screen::ConsoleWriteLn("Error - STAKKA.DAT not found.");
  screen::ConsoleWrite("Please check your fifth line in SKORPAD.CFG and make sure it is correct.");
  host::os::Exit(host::os::ExitCode::fileUnavailable);
}

// Line 5 of SKORPAD.CFG; the lines before it belong to the door kit.
std::string ReadDataPathLine() {
  host::os::TextFile config;
  door::OpenTextWithRetry("SKORPAD.CFG", config);
  for (int line = 0; line < kDoorConfigLines; ++line) host::os::ReadTextLine(config);
  if (host::os::TextAtEnd(config)) {
    // Closed by hand on this path too, since the report below does not return.
    host::os::CloseTextFile(config);
    ReportMissingDataPath();
  }
  std::string dataPath = host::os::ReadTextLine(config);
  host::os::CloseTextFile(config);
  return dataPath;
}

}  // namespace

void LoadEditorConfig() { UseDataPath(ReadDataPathLine()); }

void UseDataPath(std::string dataPath) {
  // "C:\ZANDRELL\DATA\" becomes "C:\ZANDRELL\DATA". The test for an empty path comes first because
  // back() needs at least one character.
  if (!dataPath.empty() && (dataPath.back() == '\\' || (util::IsLinuxPath(dataPath) && dataPath.back() == '/')))
    dataPath.pop_back();
  Editor.dataPath = dataPath;
  // The path must be stored by now, as ScoreFileName() is given none.
  if (!util::FileExists(ScoreFileName())) ReportMissingScoreFile();
  CountScoreRecords();
}

}  // namespace editor
