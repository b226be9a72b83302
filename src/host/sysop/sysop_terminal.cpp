#include "host/sysop/sysop_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "host/line/line_settings.h"
#include "host/os/door_log.h"
#include "host/os/exit.h"
#include "host/os/fatal_end.h"
#include "host/os/os_state.h"
#include "host/os/terminal_modes.h"
#include "host/os/wakeup.h"
#include "host/sysop/renderer.h"
#include "host/sysop/speaker.h"
#include "host/sysop/sysop_state.h"
#include "pc/colour.h"
#include "pc/cp437.h"
#include "pc/screen.h"
#include "pc/visible_text.h"

namespace host::sysop {

namespace {

// While the door runs the terminal sends ESC before a key typed with Meta
// (xterm's private mode 1036, its own setting saved first and put back at
// every end), so that Alt-C, Alt-H, Alt-K and Alt-Z reach the sysop keys;
// terminals that do not know the mode ignore it.
constexpr char kMetaSendsEscape[] = "\x1b[?1036s\x1b[?1036h";
constexpr char kMetaModeRestore[] = "\x1b[?1036r";
// The window and icon titles: the terminal's own saved on its title stack
// (xterm's; terminals without one ignore both) and put back at every end.
constexpr char kTitleSave[] = "\x1b[22;0t";
constexpr char kTitleRestore[] = "\x1b[23;0t";
// Signals that end the program by default; caught only while nobody else
// handles them (the exit path installs its own for SIGHUP and SIGTERM).
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct PreviousAction {
  int signal;
  struct sigaction action;
};

// What the signal handlers use, plain data set before they run: the
// terminal modes found at start-up, per terminal device (standard input and
// output are usually the same one), the bytes that put the terminal back,
// and the actions found before the handlers, to pass a signal on to.
struct HandlerData {
  os::TerminalModesGuard savedModes[2];
  int savedModeCount = 0;
  volatile std::sig_atomic_t resizePending = 0;
  volatile std::sig_atomic_t screenTakenOver = 0;
  volatile std::sig_atomic_t outputFd = kTerminalOutputFd;
  char restoreBytes[256] = {};
  std::size_t restoreLength = 0;
  PreviousAction previousActions[std::size(os::kFatalSignals) + std::size(kEndingSignals)] = {};
  int previousActionCount = 0;
};
HandlerData handlerData;

void RestoreModes() {
  for (int i = 0; i < handlerData.savedModeCount; ++i) handlerData.savedModes[i].Restore();
}

// Puts the terminal back, then lets the signal take its earlier course
// (the default action, or a handler that was there before, such as a
// sanitizer's).
void OnFatalSignal(int signal) {
  const int savedErrno = errno;
  if (handlerData.screenTakenOver != 0) {
    ssize_t ignored = write(handlerData.outputFd, handlerData.restoreBytes, handlerData.restoreLength);
    (void)ignored;
  }
  RestoreModes();
  RestoreSharedOutputFlags();
  if (os::Os().fatalEnd.cleanup != nullptr) os::Os().fatalEnd.cleanup();
  for (int i = 0; i < handlerData.previousActionCount; ++i)
    if (handlerData.previousActions[i].signal == signal)
      sigaction(signal, &handlerData.previousActions[i].action, nullptr);
  raise(signal);
  errno = savedErrno;
}

void OnResize(int) {
  handlerData.resizePending = 1;
  os::WakeIdleWait();
}

void Catch(int signal, void (*handler)(int), bool onlyIfDefault) {
  struct sigaction previous {};
  sigaction(signal, nullptr, &previous);
  if (onlyIfDefault && previous.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  if (handler == OnFatalSignal) handlerData.previousActions[handlerData.previousActionCount++] = {signal, previous};
}

// Installed before ncurses starts, so that it keeps its own handlers out.
void InstallTerminalSignals() {
  os::PrepareWakeup();
  for (int signal : os::kFatalSignals) Catch(signal, OnFatalSignal, false);
  for (int signal : kEndingSignals) Catch(signal, OnFatalSignal, true);
  Catch(SIGWINCH, OnResize, false);
  // A door that stops while it holds the caller's line helps nobody.
  struct sigaction previous {};
  sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler == SIG_DFL) std::signal(SIGTSTP, SIG_IGN);
}

bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameDevice(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

void SaveModes() {
  for (int fd : {kTerminalInputFd, kTerminalOutputFd}) {
    if (handlerData.savedModeCount > 0 && SameDevice(fd, handlerData.savedModes[0].Fd())) continue;
    if (handlerData.savedModes[handlerData.savedModeCount].Save(fd)) ++handlerData.savedModeCount;
  }
}

// Raw: every key byte reaches the decoder at once, nothing is echoed, and
// output bytes go out untranslated (ncurses is told the same with nonl).
void EnterRawModes() {
  for (int i = 0; i < handlerData.savedModeCount; ++i) handlerData.savedModes[i].SetRaw();
}

// The glyphs go out as UTF-8; a terminal started in the C locale gets them
// all the same. Whether the sysop's own locale was UTF-8.
bool UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!utf8) std::setlocale(LC_CTYPE, "C.UTF-8");
  return utf8;
}

// The bytes only grow at the end: a signal that comes meanwhile writes a
// whole sequence either way.
void KeepRestoreSequence() {
  const std::string sequence =
      std::string(RendererRestoreSequence()) + kMetaModeRestore + (Sysop().titleSaved ? kTitleRestore : "");
  handlerData.restoreLength = std::min(sequence.size(), sizeof handlerData.restoreBytes);
  std::memcpy(handlerData.restoreBytes, sequence.data(), handlerData.restoreLength);
}

// A terminal outside a UTF-8 locale whose description has a meta key (km)
// may still set the top bit for Meta: the key decoder then reads such bytes
// that form no UTF-8 character as Alt keys. In a UTF-8 locale they are the
// sysop's accented letters.
void ReadEightBitMeta(bool utf8Locale) {
  Sysop().keys.decoder.eightBitMeta = !utf8Locale && RendererTerminalHasMetaKey();
}

void StartInteractive() {
  SaveModes();
  OpenTerminalOutput();
  handlerData.outputFd = TerminalOutputFd();
  InstallTerminalSignals();
  const bool utf8Locale = UseUtf8Locale();
  RendererStart();
  ReadEightBitMeta(utf8Locale);
  WriteTerminal(kMetaSendsEscape, nullptr);
  KeepRestoreSequence();
  EnterRawModes();
  handlerData.screenTakenOver = 1;
  DetectConsoleSpeaker();
}

// SGR sequence of a PC attribute: foreground (bright as 90-97), background,
// blink.
std::string AttributeSgr(std::uint8_t attr) {
  const int foreground = attr & 0x0F;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string((foreground & 8 ? 90 : 30) + pc::AnsiColour(static_cast<std::uint8_t>(foreground)));
  sgr += ';';
  sgr += std::to_string(40 + pc::AnsiColour(static_cast<std::uint8_t>(attr >> 4)));
  if (attr & 0x80) sgr += ";5";
  sgr += 'm';
  return sgr;
}

int UsedColumns(const pc::Cell (&row)[pc::kScreenColumns]) {
  int used = pc::kScreenColumns;
  while (used > 0 && pc::ShowsCleared(row[used - 1])) --used;
  return used;
}

// The emulated screen as text with colours, rows after the last used one
// left out, for the normal terminal once the program is done. Rows are
// separated by line ends; the last one gets a line end only where the
// terminal has a row to spare below the printout, so a screen as tall as the
// terminal keeps its top row in view. It is then filled to the terminal's
// width, so the shell's prompt starts on a row of its own.
std::string FinalScreenText(const pc::TextScreen& screen, const WindowSize& terminal) {
  int rows = pc::kScreenRows;
  while (rows > 0 && UsedColumns(screen.cells[rows - 1]) == 0) --rows;
  std::string text;
  for (int row = 0; row < rows; ++row) {
    if (row > 0) text += "\r\n";
    int attr = -1;
    const int used = UsedColumns(screen.cells[row]);
    for (int column = 0; column < used; ++column) {
      const pc::Cell& cell = screen.cells[row][column];
      if (cell.attr != attr) text += AttributeSgr(cell.attr);
      attr = cell.attr;
      text += pc::Cp437ToUtf8(cell.ch);
    }
    text += "\x1b[0m";
    if (row == rows - 1 && rows >= terminal.rows && used < terminal.columns) text.append(terminal.columns - used, ' ');
  }
  if (rows > 0 && rows < terminal.rows) text += "\r\n";
  return text;
}

// The console's part of the exit path: the watchers are told the end, then,
// when interactive, the message follows the final screen on the terminal,
// otherwise it goes where reports go.
void EndTerminalForExit(int code, const std::string& message) {
  if (Sysop().watcherHooks.end != nullptr) Sysop().watcherHooks.end("the door ended: " + os::EndText(code));
  const std::string line = message.empty() ? message : message + "\r\n";
  std::FILE* stream = Interactive() ? nullptr : ReportStream();
  EndSysopTerminal(Interactive() ? line : std::string());
  if (stream != nullptr && !message.empty()) std::fputs((message + "\n").c_str(), stream);
}

void AppendReport(std::string& out, std::uint8_t ch) {
  if (ch == '\r' || ch == 7) return;
  if (ch == '\n')
    out += '\n';
  else
    out += pc::Cp437ToUtf8(ch);
}

}  // namespace

bool StartWatcherTerminal() {
  os::RegisterTerminalEnd(EndTerminalForExit);
  if (SysopModeDecided()) return Interactive();
  const bool interactive = isatty(kTerminalInputFd) && isatty(kTerminalOutputFd);
  DecideSysopMode(interactive);
  if (interactive) StartInteractive();
  return interactive;
}

void StartScriptTerminal() {
  os::RegisterTerminalEnd(EndTerminalForExit);
  if (SysopModeDecided()) return;
  DecideSysopMode(false);
  Sysop().reportsToError = true;
}

void StartSysopTerminal() {
  os::RegisterTerminalEnd(EndTerminalForExit);
  if (SysopModeDecided()) return;
  // A caller on standard input and output is never shown the sysop's console.
  const bool interactive = !line::CallerOnStandardStreams() && isatty(kTerminalInputFd) && isatty(kTerminalOutputFd);
  DecideSysopMode(interactive);
  if (interactive) StartInteractive();
}

bool SysopTerminalLost() { return Interactive() && TerminalGone(); }

// Output that waits for the terminal goes first, also where no renderer runs
// (a bell written straight to it), since the idle wait wakes for it.
void RenderScreen() {
  if (Sysop().watcherHooks.publish != nullptr) Sysop().watcherHooks.publish();
  if (!TerminalUsable()) return;
  if (TerminalOutputWaiting()) {
    if (!FlushTerminal(nullptr)) {
      TerminalLost();
      return;
    }
    if (TerminalOutputWaiting()) {
      Sysop().redrawWhenDrained = true;
      return;
    }
  }
  if (!RendererRunning()) return;
  if (handlerData.resizePending != 0 || Sysop().redrawWhenDrained) {
    handlerData.resizePending = 0;
    Sysop().redrawWhenDrained = false;
    RendererResized();
  }
  if (!RendererDraw(pc::Screen(), TakeBellRequest())) TerminalLost();
}

namespace {

// Reports may end without a line end (the PC screen needs none); the BBS's
// log or the shell after a headless run gets one.
void EndOpenReportLine() {
  if (!Sysop().reportLineOpen) return;
  Sysop().reportLineOpen = false;
  if (std::FILE* stream = ReportStream()) std::fputc('\n', stream);
}

}  // namespace

void EndSysopTerminal(const std::string& lastLine) {
  if (!Interactive() || TerminalShutDown()) {
    EndOpenReportLine();
    std::fputs(lastLine.c_str(), stdout);
    std::fflush(stdout);
    return;
  }
  SpeakerOff();
  ShutTerminalDown();
  handlerData.screenTakenOver = 0;
  RendererStop();
  RestoreModes();
  std::fflush(stdout);
  if (!TerminalGone())
    WriteTerminal(kMetaModeRestore + std::string(Sysop().titleSaved ? kTitleRestore : "") +
                      FinalScreenText(pc::Screen(), TerminalWindowSize(kTerminalOutputFd)) + lastLine,
                  nullptr);
  FlushTerminalBeforeExit();
  handlerData.outputFd = kTerminalOutputFd;
  CloseTerminalOutput();
}

void SetTerminalTitle(const std::string& title) {
  if (!Interactive() || TerminalShutDown()) return;
  if (!Sysop().titleSaved) {
    WriteTerminal(kTitleSave, nullptr);
    Sysop().titleSaved = true;
    KeepRestoreSequence();
  }
  WriteTerminal("\x1b]2;" + pc::VisibleText(title) + "\x07", nullptr);
}

void EchoReport(std::uint8_t ch, ReportLogging logging) {
  if (Sysop().reportSink != nullptr) AppendReport(*Sysop().reportSink, ch);
  if (logging == ReportLogging::logged) os::LogReportByte(ch);
  std::FILE* stream = Headless() ? ReportStream() : nullptr;
  if (stream == nullptr) return;
  std::string text;
  AppendReport(text, ch);
  if (!text.empty()) Sysop().reportLineOpen = text != "\n";
  std::fputs(text.c_str(), stream);
}

std::FILE* ReportStream() {
  if (Sysop().reportsToError) return stderr;
  if (!line::CallerOnStandardStreams()) return stdout;
  const bool errorIsTheLine = SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO);
  return errorIsTheLine ? nullptr : stderr;
}

void CaptureReportsForTests(std::string* sink) { Sysop().reportSink = sink; }

void RegisterWatcherHooks(const WatcherHooks& hooks) { Sysop().watcherHooks = hooks; }

void ResetSysopTerminal() {
  if (RendererRunning()) RendererStop();
  for (os::TerminalModesGuard& modes : handlerData.savedModes) modes.RestoreAndRelease();
  for (int i = 0; i < handlerData.previousActionCount; ++i)
    sigaction(handlerData.previousActions[i].signal, &handlerData.previousActions[i].action, nullptr);
  handlerData = HandlerData{};
  ResetSysopState();
}

}  // namespace host::sysop
