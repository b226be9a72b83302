// STAKKA.DAT shared with the game and other nodes while the built editor
// runs: two doors on one file, and this test standing in for the game (it
// writes records, cuts the file short, replaces it by rename, holds a record
// lock). Every case is checked on the file's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include "support/editor_picture.h"
#include "support/file_bytes.h"
#include "support/plain_text.h"
#include "support/score_records.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support::typed;

using namespace testing_support;
using testing_support::DoorRun;
using testing_support::kScoreAt;

const std::string kEsc = "\x1b";
using testing_support::kTimeoutMs;

// The bytes with the lines of record n changed.
std::string WithLines(std::string bytes, int record, std::uint16_t lines) {
  return WithRecordEdited(std::move(bytes), record, [&](ScoreFields& f) { f.lines = lines; });
}

// Record n blanked as the editor blanks it: name "---" over the name field,
// level, lines and score 0.
std::string Blanked(std::string bytes, int record) {
  return WithRecordEdited(std::move(bytes), record, [](ScoreFields& f) { f = kBlankFields; });
}

// The score the game writes into a record while the door has the file open.
constexpr std::int32_t kGamesScore = 777;

std::string WithGamesScore(std::string bytes, int record) {
  return WithRecordEdited(std::move(bytes), record, [](ScoreFields& f) { f.score = kGamesScore; });
}

// What the game does to the file while the door has it open.
class Game {
 public:
  explicit Game(const std::filesystem::path& path) : path_(path) {}

  // The game's score for record n, the score field written alone.
  void WriteScore(int record) const {
    ScoreFields games;
    games.score = kGamesScore;
    WriteAt(RecordStart(record) + kScoreAt, RecordBytes(games).substr(kScoreAt));
  }
  // Record n written whole, in place.
  void WriteRecord(int record, const std::string& bytes) const { WriteAt(RecordStart(record), bytes); }
  void CutTo(int records) const { std::filesystem::resize_file(path_, ScoreFileSize(records)); }
  // A new file written beside the old one and renamed over it.
  void Replace(const std::string& bytes) const {
    const std::filesystem::path fresh = path_.parent_path() / "STAKKA.NEW";
    WriteBytes(fresh, bytes);
    std::filesystem::rename(fresh, path_);
  }

 private:
  void WriteAt(std::size_t offset, const std::string& bytes) const {
    const int fd = open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }

  std::filesystem::path path_;
};

// An fcntl write lock on records of the file, as another node takes it.
class RecordLock {
 public:
  RecordLock(const std::filesystem::path& path, int firstRecord, int records) {
    fd_ = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(RecordStart(firstRecord));
    lock.l_len = static_cast<off_t>(ScoreFileSize(records));
    // A lock of the open file description: the test's own reads of the file
    // (each open and close) would drop a process-wide fcntl lock, and the
    // door could take the record while the test still means to hold it.
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~RecordLock() { Release(); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  bool Held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// One node: a door for a caller on a line of its own.
struct Node {
  explicit Node(const TempBbs& bbs) : run(bbs, &caller) {}

  void Type(const std::string& keys) { ASSERT_TRUE(caller.Type(keys)); }
  // Both screens show the text in the panel row with the cursor at the
  // command position.
  bool Shows(int row, const std::string& text, int timeoutMs = kTimeoutMs) {
    return run.Pump([&] { return run.BothShow(row, text, 22, 2); }, timeoutMs);
  }
  testing_support::ProcessEnd Quit() {
    Type(kEsc);
    return run.Wait();
  }

  CallerLine caller;
  DoorRun run;
};

class SharedScoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bbs.Ready());
    bbs.WriteDoorSys(testing_support::kCallerDoorSys);
  }

  // The file of numbered records, and a node showing its first record.
  std::unique_ptr<Node> StartWith(int records) {
    bbs.WriteScores(NumberedScoreFile(records));
    return StartNode(std::min(records, 32767));
  }
  std::unique_ptr<Node> StartNode(int shownCount) {
    auto node = std::make_unique<Node>(bbs);
    EXPECT_TRUE(node->run.Started());
    EXPECT_TRUE(node->Shows(4, "1 of " + std::to_string(shownCount)));
    return node;
  }

  static void ExpectQuitWithCode0(Node& node) {
    const auto end = node.Quit();
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, 0);
  }

  TempBbs bbs;
  Game game{ScoresPath(bbs)};
};

TEST_F(SharedScoreFileTest, TwoNodesEditingDifferentFieldsOfOneRecordBothKeepTheirChange) {
  auto first = StartWith(5);
  auto second = StartNode(5);
  first->Type("b" + kClearField + "4321\r");
  ASSERT_TRUE(first->Shows(6, "4321"));
  second->Type("c" + kClearField + "99\r");
  ASSERT_TRUE(second->Shows(7, "99"));
  EXPECT_TRUE(second->Shows(6, "4321")) << "the record shown as now stored";
  ExpectQuitWithCode0(*first);
  ExpectQuitWithCode0(*second);
  const std::string expected = WithRecordEdited(NumberedScoreFile(5), 1, [](ScoreFields& f) {
    f.lines = 4321;
    f.level = 99;
  });
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), expected);
}

TEST_F(SharedScoreFileTest, QuittingLeavesTheGamesChangeToTheShownRecord) {
  auto node = StartWith(5);
  node->Type("b" + kClearField + "4321\r");
  ASSERT_TRUE(node->Shows(6, "4321"));
  game.WriteScore(1);
  ExpectQuitWithCode0(*node);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), WithGamesScore(WithLines(NumberedScoreFile(5), 1, 4321), 1));
}

// Another node holds a lock on the records a command writes: the command
// waits for it, and what the holder wrote meanwhile is the base of the
// change (a field edit) or is overwritten whole (delete, reset).
struct LockCase {
  const char* name;
  std::string keys;
  int lockedRecord;
  std::string (*expected)(const std::string& withGamesChange);
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class RecordLockTest : public SharedScoreFileTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(RecordLockTest, TheCommandWaitsForTheLockAndWorksOnWhatTheHolderWrote) {
  const LockCase& c = GetParam();
  auto node = StartWith(28);
  RecordLock lock(ScoresPath(bbs), c.lockedRecord, 1);
  ASSERT_TRUE(lock.Held());
  const std::size_t before = node->caller.Received().size();
  node->Type(c.keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  node->run.Pump([] { return false; }, 100);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), NumberedScoreFile(28)) << "nothing written while the lock is held";
  EXPECT_FALSE(node->caller.Received().substr(before).ends_with("\x1b[2;22H")) << "the command still waits";

  const std::string withGamesChange = WithGamesScore(NumberedScoreFile(28), c.lockedRecord);
  game.WriteScore(c.lockedRecord);
  lock.Release();
  ASSERT_TRUE(node->run.Pump([&] { return node->caller.Received().substr(before).ends_with("\x1b[2;22H"); }));
  const std::string expected = c.expected(withGamesChange);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), expected);
  const std::string shownScore = std::to_string(FieldsOf(RecordOf(expected, 1)).score);
  EXPECT_TRUE(node->Shows(8, shownScore)) << "the record shown as now stored";
  ExpectQuitWithCode0(*node);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, RecordLockTest,
                         ::testing::Values(LockCase{"FieldEdit", "b" + kClearField + "4321\r", 1,
                                                    [](const std::string& bytes) { return WithLines(bytes, 1, 4321); }},
                                           LockCase{"Delete", "*", 1,
                                                    [](const std::string& bytes) { return Blanked(bytes, 1); }},
                                           // The reset writes the shown record blanked, 28 times.
                                           LockCase{"Reset", "=y", 28,
                                                    [](const std::string& bytes) {
                                                      std::string blank;
                                                      for (int n = 1; n <= 28; ++n)
                                                        blank += RecordOf(Blanked(bytes, 1), 1);
                                                      return blank;
                                                    }}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SharedScoreFileTest, ALockThatIsNeverReleasedEndsTheRunWithoutWriting) {
  auto node = StartWith(5);
  RecordLock lock(ScoresPath(bbs), 1, 1);
  ASSERT_TRUE(lock.Held());
  node->Type("b" + kClearField + "4321\r");
  const auto end = node->run.Wait(30000);
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exitCode, 3) << "as a file that stays locked";
  EXPECT_NE(PlainText(node->caller.Received()).find("Fatal I/O error opening STAKKA.DAT!"), std::string::npos);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), NumberedScoreFile(5));
}

TEST_F(SharedScoreFileTest, AFileReplacedByRenameIsOpenedAgainBeforeTheWrite) {
  auto node = StartWith(5);
  const std::string replacement =
      WithRecordEdited(NumberedScoreFile(6), 1, [](ScoreFields& f) { f.name = "Newcomer"; });
  game.Replace(replacement);
  node->Type("b" + kClearField + "4321\r");
  ASSERT_TRUE(node->Shows(6, "4321"));
  EXPECT_TRUE(node->Shows(5, "Newcomer")) << "the record shown as now stored";
  node->Type("]*");
  ASSERT_TRUE(node->Shows(5, "---"));
  ExpectQuitWithCode0(*node);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), Blanked(WithLines(replacement, 1, 4321), 2));
}

// The game holds the record's lock, replaces the file and only then lets go
// of the lock on the old one, while the door waits to store an edit: the
// edit goes into the file the name leads to. The game's moments vary from
// edit to edit, drawn from a fixed seed.
TEST_F(SharedScoreFileTest, AFileReplacedWhileTheDoorWaitsForTheLockGetsTheEdit) {
  auto node = StartWith(5);
  std::mt19937 random(21);
  std::uniform_int_distribution<int> pauseMs(0, 20);
  for (int edit = 1; edit <= 50; ++edit) {
    SCOPED_TRACE(edit);
    const std::string lines = std::to_string(1000 + edit);
    const std::string before = ReadBytes(ScoresPath(bbs));
    RecordLock lock(ScoresPath(bbs), 1, 1);
    ASSERT_TRUE(lock.Held());
    const std::size_t sent = node->caller.Received().size();
    node->Type("b" + kClearField + lines + "\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    game.Replace(before);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    lock.Release();
    ASSERT_TRUE(node->run.Pump([&] { return node->caller.Received().substr(sent).ends_with("\x1b[2;22H"); }));
    ASSERT_EQ(ReadBytes(ScoresPath(bbs)), WithRecordEdited(before, 1, [edit](ScoreFields& f) {
                f.lines = static_cast<std::uint16_t>(1000 + edit);
              }));
  }
  ExpectQuitWithCode0(*node);
}

// The game's turn at the file as a careful game takes it: the whole file
// locked (waiting out every record lock of the doors and scripts), read,
// changed, written anew beside it and renamed over it, and only then let
// go, so that no write to the old file can come between.
void ReplaceUnderLock(const std::filesystem::path& path, const std::function<void(std::string&)>& change) {
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLKW, &lock), 0);
  std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
  ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  change(bytes);
  const std::filesystem::path fresh = path.parent_path() / "STAKKA.NEW";
  WriteBytes(fresh, bytes);
  std::filesystem::rename(fresh, path);
  close(fd);
}

ScoreFields StoredFields(const TempBbs& bbs, int record) {
  return FieldsOf(RecordOf(ReadBytes(ScoresPath(bbs)), record));
}

// A door editing record 1, scripts setting record 2 and importing records
// 3 and 4, and the game replacing the file for its own record 6, all at
// once: every edit a side has seen acknowledged (the door's panel, a
// script's exit code 0, the game's rename) is in the file right after, and
// the last of each at the end.
TEST_F(SharedScoreFileTest, DoorScriptsAndGameLoseNoneOfEachOthersEdits) {
  auto node = StartWith(6);
  std::atomic<bool> scriptsDone{false};
  std::atomic<int> gameRounds{0};
  std::thread gameTurns([&] {
    for (int round = 1; !scriptsDone; ++round) {
      ReplaceUnderLock(ScoresPath(bbs), [round](std::string& bytes) {
        bytes = WithRecordEdited(bytes, 6, [round](ScoreFields& f) { f.score = round; });
      });
      EXPECT_EQ(StoredFields(bbs, 6).score, round);
      gameRounds = round;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  constexpr int kScriptRuns = 60;
  std::thread scripts([&] {
    for (int run = 1; run <= kScriptRuns; ++run) {
      if (run % 2 == 1) {
        const auto set = testing_support::RunSkorpad(bbs.Root(), {"--set", "2", "score=" + std::to_string(run)});
        EXPECT_EQ(set.exitCode, 0) << set.errors;
        EXPECT_EQ(StoredFields(bbs, 2).score, run);
      } else {
        const std::string name = "Import " + std::to_string(run);
        WriteBytes(bbs.Root() / "import.csv", "record,level,name\n3," + std::to_string(run) + "," + name + "\n4," +
                                                  std::to_string(run) + "," + name + "\n");
        const auto import = testing_support::RunSkorpad(bbs.Root(), {"--import", "import.csv"});
        EXPECT_EQ(import.exitCode, 0) << import.errors;
        EXPECT_EQ(StoredFields(bbs, 3).name, name);
        EXPECT_EQ(StoredFields(bbs, 4).level, run);
      }
    }
    scriptsDone = true;
  });
  constexpr int kDoorEdits = 20;
  for (int edit = 1; edit <= kDoorEdits; ++edit) {
    const std::string lines = std::to_string(1000 + edit);
    node->Type("b" + kClearField + lines + "\r");
    ASSERT_TRUE(node->Shows(6, lines));
    EXPECT_EQ(StoredFields(bbs, 1).lines, 1000 + edit);
  }
  scripts.join();
  gameTurns.join();
  ExpectQuitWithCode0(*node);
  EXPECT_EQ(StoredFields(bbs, 1).lines, 1000 + kDoorEdits);
  EXPECT_EQ(StoredFields(bbs, 2).score, kScriptRuns - 1);
  EXPECT_EQ(StoredFields(bbs, 3).name, "Import " + std::to_string(kScriptRuns));
  EXPECT_EQ(StoredFields(bbs, 4).level, kScriptRuns);
  EXPECT_EQ(StoredFields(bbs, 5), NumberedFields(5));
  EXPECT_EQ(StoredFields(bbs, 6).score, gameRounds.load());
  EXPECT_GT(gameRounds.load(), 1);
}

// The game holds a record's lock, replaces the file and lets go of the old
// one while a script waits to write that record: the write goes into the
// file the name leads to, as the door's does.
TEST_F(SharedScoreFileTest, AScriptWaitingForALockWritesToTheFileThatReplacedIt) {
  bbs.WriteScores(NumberedScoreFile(5));
  RecordLock lock(ScoresPath(bbs), 2, 1);
  ASSERT_TRUE(lock.Held());
  std::thread set([&] { EXPECT_EQ(testing_support::RunSkorpad(bbs.Root(), {"--set", "2", "score=9"}).exitCode, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string replacement =
      WithRecordEdited(NumberedScoreFile(6), 1, [](ScoreFields& f) { f.name = "Newcomer"; });
  game.Replace(replacement);
  lock.Release();
  set.join();
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), WithRecordEdited(replacement, 2, [](ScoreFields& f) { f.score = 9; }));
}

// A script meets a node's record lock as a door does: its write and a
// listing wait for the lock, and a lock that outlasts the retries ends the
// write with exit code 3, the file untouched.
TEST_F(SharedScoreFileTest, ScriptsWaitForARecordLockAndGiveUpOnOneThatLasts) {
  bbs.WriteScores(NumberedScoreFile(5));
  RecordLock lock(ScoresPath(bbs), 2, 1);
  ASSERT_TRUE(lock.Held());
  std::atomic<bool> released{false};
  std::atomic<bool> setBeforeRelease{false}, listedBeforeRelease{false};
  std::thread set([&] {
    EXPECT_EQ(testing_support::RunSkorpad(bbs.Root(), {"--set", "2", "score=9"}).exitCode, 0);
    setBeforeRelease = !released;
  });
  std::thread listing([&] {
    EXPECT_EQ(testing_support::RunSkorpad(bbs.Root(), {"--scores", "--format=csv"}).exitCode, 0);
    listedBeforeRelease = !released;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), NumberedScoreFile(5));
  released = true;
  lock.Release();
  set.join();
  listing.join();
  EXPECT_FALSE(setBeforeRelease);
  EXPECT_FALSE(listedBeforeRelease) << "a listing reads under a shared lock";
  const std::string withNine = WithRecordEdited(NumberedScoreFile(5), 2, [](ScoreFields& f) { f.score = 9; });
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), withNine);

  RecordLock lasting(ScoresPath(bbs), 3, 1);
  ASSERT_TRUE(lasting.Held());
  const auto blank = testing_support::RunSkorpad(bbs.Root(), {"--blank", "3"});
  EXPECT_EQ(blank.exitCode, 3);
  EXPECT_NE(blank.errors.find("Fatal I/O error opening STAKKA.DAT!"), std::string::npos) << blank.errors;
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), withNine);

  // Killed while it waits: it ends by the signal, as a script's command
  // should, never with the door's exit code 0 of a sysop's hang-up.
  testing_support::PtyOptions options;
  options.argv = {SKORPAD_BINARY, "--blank", "3"};
  options.workingDirectory = bbs.Root().string();
  testing_support::PtyProcess waiting(options);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  waiting.Signal(SIGTERM);
  testing_support::ExpectEndedBySignal(waiting.Wait(kTimeoutMs), SIGTERM);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), withNine);
}

// A field left with ESC, or with Enter on the text it started with, writes
// nothing: what the game wrote to the record meanwhile stays.
class UnchangedFieldTest : public SharedScoreFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnchangedFieldTest, LeavesTheGamesChangeToTheRecord) {
  auto node = StartWith(3);
  const std::string gamesChange = WithRecordEdited(NumberedScoreFile(3), 1, [](ScoreFields& f) {
    f.name = "Game";
    f.lines = 77;
  });
  game.WriteRecord(1, RecordOf(gamesChange, 1));
  const std::size_t sent = node->caller.Received().size();
  node->Type(GetParam());
  ASSERT_TRUE(node->run.Pump([&] { return node->caller.Received().substr(sent).ends_with("\x1b[2;22H"); }));
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), gamesChange);
  ExpectQuitWithCode0(*node);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), gamesChange);
}

INSTANTIATE_TEST_SUITE_P(Keys, UnchangedFieldTest, ::testing::Values("a\x1b", "a\r", "b\x1b", "b\r"),
                         [](const auto& caseInfo) {
                           const std::string keys = caseInfo.param;
                           return std::string(1, static_cast<char>(keys[0] - 'a' + 'A')) +
                                  (keys[1] == '\r' ? "Enter" : "Esc");
                         });

// The name removed, no new file in its place: the door goes on with the file
// it has open, and the edit is in that file.
TEST_F(SharedScoreFileTest, AFileRemovedUnderTheDoorStaysTheOneEdited) {
  auto node = StartWith(5);
  const int kept = open(ScoresPath(bbs).c_str(), O_RDONLY);
  ASSERT_GE(kept, 0);
  std::filesystem::remove(ScoresPath(bbs));
  node->Type("b" + kClearField + "4321\r");
  ASSERT_TRUE(node->Shows(6, "4321"));
  node->Type("]");
  ASSERT_TRUE(node->Shows(4, "2 of 5"));
  ExpectQuitWithCode0(*node);
  std::string record(kScoreRecordSize, '\0');
  ASSERT_EQ(pread(kept, record.data(), record.size(), 0), kScoreRecordSize);
  close(kept);
  EXPECT_EQ(record, WithRecordEdited(NumberedScoreFile(1), 1, [](ScoreFields& f) { f.lines = 4321; }));
}

TEST_F(SharedScoreFileTest, StepsAndJumpsReadAFileReplacedByRename) {
  auto node = StartWith(5);
  const std::string withNewcomer =
      WithRecordEdited(NumberedScoreFile(8), 2, [](ScoreFields& f) { f.name = "Newcomer"; });
  game.Replace(WithRecordEdited(withNewcomer, 7, [](ScoreFields& f) { f.name = "Seventh"; }));
  node->Type("]");
  ASSERT_TRUE(node->Shows(4, "2 of 8"));
  EXPECT_TRUE(node->Shows(5, "Newcomer"));
  node->Type("/" + kClearField + "7\r");
  EXPECT_TRUE(node->Shows(5, "Seventh"));
  ExpectQuitWithCode0(*node);
}

// The file cut to two records under the record shown (]) or below it ([, a
// jump): the step lands on the file's last record, and an edit goes there.
struct CutShortCase {
  const char* name;
  int records;
  std::string stepsBefore;
  std::string shownBefore;
  std::string step;
};

void PrintTo(const CutShortCase& c, std::ostream* out) { *out << c.name; }

class CutShortTest : public SharedScoreFileTest, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(CutShortTest, SteppingLandsOnTheLastRecordOfAFileCutShort) {
  const CutShortCase& c = GetParam();
  auto node = StartWith(c.records);
  node->Type(c.stepsBefore);
  ASSERT_TRUE(node->Shows(4, c.shownBefore));
  game.CutTo(2);
  node->Type(c.step);
  ASSERT_TRUE(node->Shows(4, "2 of 2"));
  EXPECT_TRUE(node->Shows(5, "Player 2"));
  node->Type("b" + kClearField + "55\r");
  ASSERT_TRUE(node->Shows(6, "55"));
  ExpectQuitWithCode0(*node);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), WithLines(NumberedScoreFile(2), 2, 55));
}

INSTANTIATE_TEST_SUITE_P(Steps, CutShortTest,
                         ::testing::Values(CutShortCase{"NextStaysOnTheLast", 3, "]", "2 of 3", "]"},
                                           CutShortCase{"PreviousFromBeyondTheEnd", 5, "]]]", "4 of 5", "["},
                                           CutShortCase{"JumpLeftWithEsc", 5, "]]]", "4 of 5", "/\x1b"},
                                           CutShortCase{"JumpBeyondTheEnd", 5, "]]]", "4 of 5",
                                                        "/" + kClearField + "5\r"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SharedScoreFileTest, AnEditOfARecordCutAwayWritesNothingAndStops) {
  auto node = StartWith(3);
  node->Type("]]");
  ASSERT_TRUE(node->Shows(4, "3 of 3"));
  game.CutTo(2);
  node->Type("b" + kClearField + "55\r");
  const auto end = node->run.Wait();
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, 100);
  EXPECT_NE(node->run.Sysop().Output().find("Runtime error 100 at "), std::string::npos);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), NumberedScoreFile(2));
}

TEST_F(SharedScoreFileTest, AResetThatGrowsTheFileMakesEveryRecordReachable) {
  auto node = StartWith(10);
  node->Type("=y");
  ASSERT_TRUE(node->Shows(4, "1 of 28"));
  node->Type("/" + kClearField + "28\r");
  ASSERT_TRUE(node->Shows(4, "28 of 28"));
  EXPECT_TRUE(node->Shows(5, "---"));
  ExpectQuitWithCode0(*node);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)).size(), ScoreFileSize(28));
}

class LargeFileTest : public SharedScoreFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(LargeFileTest, ShowsAndReachesRecordsOneTo32767) {
  auto node = StartWith(GetParam());
  EXPECT_TRUE(node->Shows(4, "1 of 32767"));
  node->Type("/" + kClearField + "32767\r");
  ASSERT_TRUE(node->Shows(4, "32767 of 32767"));
  EXPECT_TRUE(node->Shows(5, "Player 32767"));
  node->Type("]");
  node->Type("b" + kClearField + "55\r");
  ASSERT_TRUE(node->Shows(6, "55"));
  EXPECT_TRUE(node->Shows(4, "32767 of 32767"));
  ExpectQuitWithCode0(*node);
  EXPECT_EQ(ReadBytes(ScoresPath(bbs)), WithLines(NumberedScoreFile(GetParam()), 32767, 55));
}

INSTANTIATE_TEST_SUITE_P(Records, LargeFileTest, ::testing::Values(32768, 65537));

}  // namespace
