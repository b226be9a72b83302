/*
 * Runs the door between a caller's line and a local console, reading both in turns so that neither
 * side stalls on a full terminal. Start must come first, as it makes the console that the waits
 * read. The waits go through Pump, and Finish then reaps the process and gives its end.
 */
#include "support/door_session.h"

#include <sys/wait.h>

#include <chrono>
#include <utility>

namespace testing_support {

void DoorSession::Start(const TempBbs& bbs, std::vector<std::string> environment, std::vector<std::string> argv) {
  PtyOptions options;
  options.argv = std::move(argv);
  options.environment = std::move(environment);
  options.environment.push_back("DOOR_COM1=" + caller.DoorSetting());
  options.inheritedFds = caller.InheritedFds();
  options.workingDirectory = bbs.Root().string();
  console = std::make_unique<PtyProcess>(options);
}

bool DoorSession::Pump(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // The condition is tested before the time, so one that already holds gives true even with a
    // timeout of 0.
    if (SteadyClock::now() > deadline) return false;
    caller.Drain(5);
    console->ReadFor(5);
  }
  return true;
}

bool DoorSession::AtCommandPrompt() const {
  const std::string& bytes = caller.Received();
  return bytes.ends_with("\x1b[2;22H") && bytes.find(" of ") != std::string::npos;
}

bool DoorSession::PumpToPrompt(int timeoutMs) {
  return Pump([&] { return AtCommandPrompt(); }, timeoutMs);
}

bool DoorSession::CallerCommand(const std::string& keys, const std::string& expected, int timeoutMs) {
  const std::size_t before = caller.Received().size();
  caller.Type(keys);
  return Pump(
      [&] {
        // The prompt from before the command may still match, so only text that came since can end
        // the wait; an empty expected text could end it at once.
        const std::string fresh = caller.Received().substr(before);
        return AtCommandPrompt() && fresh.find(expected) != std::string::npos;
      },
      timeoutMs);
}

bool DoorSession::Ended() const {
  siginfo_t info{};
  // WNOWAIT leaves an ended child unreaped, so Finish can still collect its status; si_pid stays 0
  // while the child runs.
  return waitid(P_PID, static_cast<id_t>(console->Pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

ProcessEnd DoorSession::Finish(int timeoutMs) {
  Pump([&] { return caller.Closed() || Ended(); }, timeoutMs);
  const ProcessEnd end = console->Wait(timeoutMs);
  caller.Drain(0);
  return end;
}

std::string DoorSession::FinalScreenText() const {
  const std::string& output = console->Output();
  // The final print follows the last switch back from the alternate screen.
  const std::size_t left = output.rfind("\x1b[?1049l");
  return PlainText(left == std::string::npos ? output : output.substr(left));
}

std::unique_ptr<VtermScreen> DoorSession::LocalScreen() const {
  auto screen = std::make_unique<VtermScreen>();
  screen->Feed(console->Output());
  return screen;
}

}  // namespace testing_support
