#include "editor/editor_config.h"

#include <string>

#include "editor/score_file.h"
#include "host/os/exit.h"
#include "host/os/files.h"
#include "screen/report.h"
#include "util/file_helpers.h"

namespace editor {

namespace {

constexpr int kDoorConfigLines = 4;

[[noreturn]] void ReportMissingDataPath() {
  screen::ConsoleWriteLn("Error - Zandrell DATA path not found in SKORPAD.CFG");
  screen::ConsoleWriteLn("Please add a fifth line to the .CFG file with your Zandrell DATA path");
  screen::ConsoleWrite("ex: C:\\ZANDRELL\\DATA");
  host::Exit(0);
}

[[noreturn]] void ReportMissingScoreFile() {
  screen::ConsoleWriteLn("Error - STAKKA.DAT not found.");
  screen::ConsoleWrite("Please check your fifth line in SKORPAD.CFG and make sure it is correct.");
  host::Exit(0);
}

// Line 5 of SKORPAD.CFG; the lines before it belong to the door kit.
std::string ReadDataPathLine() {
  host::TextFile config;
  screen::OpenTextWithRetry("SKORPAD.CFG", config);
  for (int line = 0; line < kDoorConfigLines; ++line) host::ReadTextLine(config);
  if (host::TextAtEnd(config)) {
    host::CloseTextFile(config);
    ReportMissingDataPath();
  }
  std::string dataPath = host::ReadTextLine(config);
  host::CloseTextFile(config);
  return dataPath;
}

}  // namespace

void LoadEditorConfig() {
  std::string dataPath = ReadDataPathLine();
  if (!dataPath.empty() && dataPath.back() == '\\') dataPath.pop_back();
  Editor.dataPath = dataPath;
  if (!util::FileExists(ScoreFileName())) ReportMissingScoreFile();
  CountScoreRecords();
}

}  // namespace editor
