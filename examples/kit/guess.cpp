// Guess the Number: a BBS door built on the skorpad door kit alone. The kit
// gives it the drop file, the caller's line, the status bar, the time
// limits, the sysop's Alt keys, the console socket and the door log.
#include <skorpad/door_kit.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// GUESS_SEED=N picks the same number each time (tests); otherwise the
// kit's start has seeded the generator from the clock.
int PickNumber() {
  if (const char* seed = std::getenv("GUESS_SEED")) std::srand(static_cast<unsigned>(std::strtoul(seed, nullptr, 10)));
  return std::rand() % 100 + 1;
}

[[noreturn]] void EndGame(std::string_view why) {
  host::os::SetEndReason(why);
  host::os::Exit(host::os::ExitCode::ended);
}

}  // namespace

int main(int argc, char** argv) {
  door::StartDoorProgram(argc, argv);
  kit::DoorSettings.programName = "Guess the Number";
  kit::DoorSettings.configFileName = "GUESS.CFG";
  door::DoorStartup();

  terminal::DoorPrint("|15Welcome, ");
  terminal::DoorWrite(kit::CallerInfo.userName);
  terminal::DoorPrintLn("!");
  terminal::DoorPrintLn("|07I have picked a number from 1 to 100. ESC leaves.");
  const int number = PickNumber();
  for (;;) {
    terminal::DoorPrint("|11Your guess: |15");
    const std::optional<std::string> guess = terminal::DoorInputLineUnlessEsc("", 3, true);
    if (!guess) EndGame("the caller left the game");
    const int tried = std::atoi(guess->c_str());
    if (tried == number) break;
    terminal::DoorPrintLn(tried < number ? "|10higher" : "|12lower");
  }
  terminal::DoorPrintLn("|14Right!");
  EndGame("the caller guessed the number");
}
