/*
 * Checks how DOS-style names, text files and record files of the host layer behave on a real file
 * system. Names given in DOS spelling are turned into host paths, and the text and record opens
 * look files up through the same kind of name, so the fixtures write lower-case files and open
 * them in upper case. Text reading is checked line by line for ends, cuts and limits; record
 * access by position, error number and resulting bytes. Locks are checked from both sides: a child
 * process holds one against the opens, and a second descriptor of the same file looks for those
 * the guards take.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/os/dos_names.h"
#include "host/os/record_file.h"
#include "host/os/text_file.h"
#include "support/file_fixture.h"
#include "support/score_records.h"

namespace {

using testing_support::HoldLock;
using testing_support::LockKind;

class DosNameTest : public testing_support::FileTest {};

TEST_F(DosNameTest, DriveLettersMapToTheirDirectoriesAndBackslashesBecomeSlashes) {
  WriteFile("BBS/DOOR.SYS", "x");
  const std::string root = directory.string();
  EXPECT_EQ(host::os::HostPath("C:\\BBS\\DOOR.SYS"), root + "/BBS/DOOR.SYS");
  EXPECT_EQ(host::os::HostPath("c:\\BBS\\DOOR.SYS"), root + "/BBS/DOOR.SYS");
  // A drive name without a backslash after the colon still starts at the drive's directory: C:BBS
  // and C:\BBS give the same path.
  EXPECT_EQ(host::os::HostPath("C:BBS\\DOOR.SYS"), root + "/BBS/DOOR.SYS");
  EXPECT_EQ(host::os::HostPath("C:\\"), root + "/");
  EXPECT_EQ(host::os::HostPath("BBS\\DOOR.SYS"), "BBS/DOOR.SYS");
  EXPECT_EQ(host::os::HostPath(root + "/BBS/DOOR.SYS"), root + "/BBS/DOOR.SYS");
}

TEST_F(DosNameTest, AnUnsetDriveIsTheRootDirectory) {
  // The mapping of a drive comes from the environment, so a DOOR_DRIVE_Q set where the tests run
  // would change the result.
  unsetenv("DOOR_DRIVE_Q");
  EXPECT_EQ(host::os::HostPath("Q:\\SKORPAD-NO-SUCH-DIR\\X"), "/SKORPAD-NO-SUCH-DIR/X");
}

TEST_F(DosNameTest, UpperCaseNamesFindFilesWhateverTheirCase) {
  WriteFile("bbs/Node1/door.sys", "x");
  const std::string root = directory.string();
  EXPECT_EQ(host::os::HostPath("C:\\BBS\\NODE1\\DOOR.SYS"), root + "/bbs/Node1/door.sys");
  // The lookup by case works from the current directory too, and a relative name stays relative:
  // only the spelling of its parts changes.
  EXPECT_EQ(host::os::HostPath("BBS\\NODE1\\DOOR.SYS"), "bbs/Node1/door.sys");
  EXPECT_TRUE(host::os::RegularFileExists("C:\\BBS\\NODE1\\DOOR.SYS"));
  // The part that matches nothing is kept as spelt.
  EXPECT_EQ(host::os::HostPath("C:\\BBS\\NODE2\\DOOR.SYS"), root + "/bbs/NODE2/DOOR.SYS");
}

TEST_F(DosNameTest, TheExactSpellingWinsOverACaseMatch) {
  // Both files must exist side by side, so this needs a file system that tells upper from lower
  // case.
  WriteFile("door.sys", "lower");
  WriteFile("DOOR.SYS", "upper");
  EXPECT_EQ(host::os::HostPath("DOOR.SYS"), "DOOR.SYS");
  EXPECT_EQ(host::os::HostPath("door.sys"), "door.sys");
}

TEST_F(DosNameTest, OnlyRegularFilesExist) {
  WriteFile("data/stakka.dat", "x");
  WriteFile("data/readonly.dat", "x");
  WriteFile("data/.hidden", "x");
  chmod(PathOf("data/readonly.dat").c_str(), 0444);
  // Writing the inner file makes dir.dat a directory, so a name that looks like a data file is
  // refused for its type.
  WriteFile("data/dir.dat/inner", "x");
  struct Case {
    std::string name;
    bool exists;
  };
  // Missing write permission and a leading dot don't matter. Wildcards are not expanded, though
  // STAKKA.DA? would match stakka.dat, and /dev/null exists but is a device.
  const Case cases[] = {
      {"C:\\DATA\\STAKKA.DAT", true},
      {"C:\\DATA\\READONLY.DAT", true},
      {"C:\\DATA\\.HIDDEN", true},
      {"C:\\DATA\\DIR.DAT", false},
      {"C:\\DATA", false},
      {"C:\\DATA\\MISSING.DAT", false},
      {"C:\\DATA\\*.DAT", false},
      {"C:\\DATA\\STAKKA.DA?", false},
      {"", false},
      {"/dev/null", false},
  };
  for (const Case& c : cases) EXPECT_EQ(host::os::RegularFileExists(c.name), c.exists) << c.name;
}

// One text and what reading it gives. atEnd needs exactly one entry more than lines: two lines
// take three entries, the last one for the state after both are read.
struct TextCase {
  const char* what;
  std::string content;
  std::size_t capacity;
  std::vector<std::string> lines;
  // TextAtEnd before each line is read, then once more after the last.
  std::vector<bool> atEnd;
};

class TextFileTest : public testing_support::FileTest {
 protected:
  // A failed ASSERT here leaves only this helper; the calling test runs on with a file that isn't
  // open.
  void Open(const std::string& content) {
    WriteFile("text.txt", content);
    host::os::AssignTextFile(file, "TEXT.TXT");
    ASSERT_TRUE(host::os::TryOpenTextFile(file));
  }
  // This also runs after tests that closed the file themselves or never got it open, so
  // CloseTextFile has to accept a file that is not open.
  void TearDown() override {
    host::os::CloseTextFile(file);
    FileTest::TearDown();
  }
  host::os::TextFile file;
};

TEST_F(TextFileTest, LineEndsCtrlZCutsAndMissingLines) {
  // CR LF is one line end, but LF CR is two: "a\n\rb" gives "a", an empty line and "b". A read
  // past the end gives an empty line. The literals are split after \x1A because a hex escape takes
  // every hex digit that follows, and the b or c of the next text would become part of it.
  const TextCase cases[] = {
      {"CR LF", "a\r\nb\r\n", 255, {"a", "b", ""}, {false, false, true, true}},
      {"CR only", "a\rb\r", 255, {"a", "b"}, {false, false, true}},
      {"LF only", "a\nb\n", 255, {"a", "b"}, {false, false, true}},
      {"LF CR is two ends", "a\n\rb", 255, {"a", "", "b"}, {false, false, false, true}},
      {"empty line", "a\r\n\r\nb", 255, {"a", "", "b"}, {false, false, false, true}},
      {"no end after the last", "a\r\nb", 255, {"a", "b", ""}, {false, false, true, true}},
      {"Ctrl-Z ends the text",
       "a\r\n\x1A"
       "b\r\n",
       255,
       {"a", "", ""},
       {false, true, true, true}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\r\n",
       255,
       {"ab", ""},
       {false, true, true}},
      {"cut to the field", "abcdef\r\nxy\r\n", 3, {"abc", "xy"}, {false, false, true}},
      {"cut with a lone LF", "abcdef\nxy", 3, {"abc", "xy"}, {false, false, true}},
      {"empty file", "", 255, {"", ""}, {true, true, true}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.content);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(host::os::TextAtEnd(file), c.atEnd[i]) << "before line " << i + 1;
      EXPECT_EQ(host::os::ReadTextLine(file, c.capacity), c.lines[i]) << "line " << i + 1;
    }
    EXPECT_EQ(host::os::TextAtEnd(file), c.atEnd.back());
    // The next case writes the same file again, so this one is closed first.
    host::os::CloseTextFile(file);
  }
}

TEST_F(TextFileTest, LinesAndLineEndsAcrossBufferChunks) {
  // The CR falls on the last byte of the first 64 KiB chunk, its LF on the
  // first byte of the next.
  Open(std::string(65535, 'x') + "\r\nnext\r\n");
  // Without a capacity a line is cut at 255 characters. Were the LF in the second chunk taken for
  // an end of its own, the next read would give an empty line instead of "next".
  EXPECT_EQ(host::os::ReadTextLine(file), std::string(255, 'x'));
  EXPECT_EQ(host::os::ReadTextLine(file), "next");
  EXPECT_TRUE(host::os::TextAtEnd(file));
}

TEST_F(TextFileTest, AVeryLongLineIsSkippedToItsEnd) {
  // 512 * 1024 is 524288 characters, several chunks long but below the text limit. Only 60 are
  // returned, and the rest must not turn up as the next line.
  Open(std::string(512 * 1024, 'y') + "\nend");
  EXPECT_EQ(host::os::ReadTextLine(file, 60), std::string(60, 'y'));
  EXPECT_EQ(host::os::ReadTextLine(file), "end");
}

TEST_F(TextFileTest, TheTextEndsAfterItsFirstMebibyte) {
  // The y's and their LF fill the limit exactly, so "beyond" starts at the first byte that no
  // longer counts.
  Open(std::string(host::os::kTextFileLimit - 1, 'y') + "\nbeyond\n");
  EXPECT_EQ(host::os::ReadTextLine(file, 60), std::string(60, 'y'));
  EXPECT_TRUE(host::os::TextAtEnd(file));
  EXPECT_EQ(host::os::ReadTextLine(file), "");
}

TEST_F(TextFileTest, OpensOnlyExistingFilesThatAreNotDirectories) {
  WriteFile("dir/inner", "x");
  host::os::AssignTextFile(file, "DIR");
  EXPECT_FALSE(host::os::TryOpenTextFile(file));
  host::os::AssignTextFile(file, "MISSING.TXT");
  EXPECT_FALSE(host::os::TryOpenTextFile(file));
}

class SharingTest : public testing_support::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    WriteFile("stakka.dat", std::string(10 * testing_support::kScoreRecordSize, 'r'));
  }
  // Whether the text open and the record open get through the child's lock.
  void ExpectOpens(LockKind kind, bool opens) {
    // The lock is held in a child because a process's own fcntl record locks never conflict with
    // its own requests.
    const pid_t holder = HoldLock(PathOf("stakka.dat"), kind, -1);
    host::os::TextFile text;
    host::os::AssignTextFile(text, "STAKKA.DAT");
    EXPECT_EQ(host::os::TryOpenTextFile(text), opens);
    host::os::CloseTextFile(text);
    host::os::RecordFile records;
    const bool recordOpened = host::os::TryOpenRecordFile(records, "STAKKA.DAT", testing_support::kScoreRecordSize);
    EXPECT_EQ(recordOpened, opens);
    if (recordOpened) host::os::CloseRecordFile(records);
    testing_support::EndLockHolder(holder);
  }
};

TEST_F(SharingTest, AnExclusiveLockOfAnotherProgramRefusesTheOpen) {
  // Linux keeps flock and fcntl locks apart, so an open that looked for one kind would miss the
  // other.
  ExpectOpens(LockKind::FlockExclusive, false);
  ExpectOpens(LockKind::FcntlWholeFile, false);
}

TEST_F(SharingTest, ARecordLockLeavesTheFileOpenToOthers) { ExpectOpens(LockKind::FcntlFirstRecord, true); }

TEST_F(SharingTest, OpeningTakesNoLockOfItsOwn) {
  host::os::RecordFile records;
  ASSERT_TRUE(host::os::TryOpenRecordFile(records, "STAKKA.DAT", testing_support::kScoreRecordSize));
  // The child asks for its exclusive flock while the record file is open here; an flock left
  // behind by the open would stand in its way.
  const pid_t holder = HoldLock(PathOf("stakka.dat"), LockKind::FlockExclusive, -1);
  EXPECT_GT(holder, 0);
  testing_support::EndLockHolder(holder);
  host::os::CloseRecordFile(records);
}

class RecordFileTest : public testing_support::FileTest {
 protected:
  // Records are 4 bytes, so "aaaabbbbcccc" holds records 0 to 2 and record n starts at byte 4 * n.
  void Open(const std::string& content) {
    WriteFile("records.dat", content);
    ASSERT_TRUE(host::os::TryOpenRecordFile(file, "RECORDS.DAT", 4));
  }
  host::os::RecordFile file;
};

TEST_F(RecordFileTest, WholeRecordsAtARecordPosition) {
  Open("aaaabbbbcccc");
  std::uint8_t record[4];
  // Record 1 is bytes 4 to 7. The read moves on to record 2, the first write replaces "cccc"
  // there, and the second, at the old end, grows the file from 12 to 16 bytes.
  host::os::SeekRecord(file, 1);
  host::os::ReadRecord(file, record);
  EXPECT_EQ(std::string(record, record + 4), "bbbb");
  EXPECT_EQ(host::os::RecordPosition(file), 2);
  host::os::WriteRecord(file, reinterpret_cast<const std::uint8_t*>("CCCC"));
  EXPECT_EQ(host::os::RecordPosition(file), 3);
  host::os::WriteRecord(file, reinterpret_cast<const std::uint8_t*>("DDDD"));
  EXPECT_EQ(host::os::FileSizeBytes(file), 16);
  host::os::CloseRecordFile(file);
  EXPECT_EQ(ReadFile("records.dat"), "aaaabbbbCCCCDDDD");
}

TEST_F(RecordFileTest, FailuresStopWithTheirErrorNumbers) {
  // One whole record and half of another: the first read succeeds, the second finds 2 of 4 bytes
  // and stops with 100.
  Open("aaaabb");
  std::uint8_t record[4];
  host::os::ReadRecord(file, record);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ExitCodeOf([&] { host::os::ReadRecord(file, record); }), 100);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Runtime error 100 at "), std::string::npos);
  EXPECT_EQ(ExitCodeOf([&] { host::os::SeekRecord(file, -1); }), 22);  // EINVAL
  host::os::CloseRecordFile(file);
  EXPECT_EQ(ExitCodeOf([&] { host::os::ReadRecord(file, record); }), 9);  // EBADF
}

// Whether a write lock of another open of the file would meet a lock on the
// bytes: an open file description lock conflicts with the process's own
// record locks too. The probe's open stays for the test, since any close of
// the file drops the process's record locks on it.
class LockProbe {
 public:
  explicit LockProbe(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) { EXPECT_GE(fd_, 0); }
  ~LockProbe() { close(fd_); }
  // F_OFD_GETLK takes no lock: it sets l_type to F_UNLCK when the lock could be had, and otherwise
  // describes the one in the way. The structure starts zeroed because this command requires l_pid
  // to be 0. A length of 0 reaches to the end of the file.
  bool Locked(off_t start, off_t length) const {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    // After a failed call l_type would still be F_WRLCK and read as locked, so the failure is
    // reported here.
    EXPECT_EQ(fcntl(fd_, F_OFD_GETLK, &probe), 0);
    return probe.l_type != F_UNLCK;
  }

 private:
  int fd_;
};

TEST_F(RecordFileTest, ARecordLockHoldsUntilItsLastGuardGoes) {
  Open("aaaabbbbcccc");
  const std::string path = PathOf("records.dat");
  const LockProbe probe(path);
  const pid_t holder = HoldLock(path, LockKind::FcntlFirstRecord, -1);
  EXPECT_FALSE(host::os::RecordLock::TryTake(file, 0, 2)) << "another process holds the first record";
  testing_support::EndLockHolder(holder);

  {
    // Declared outside the inner block so that it outlives the guard it is moved from, whose
    // destructor must then unlock nothing.
    std::optional<host::os::RecordLock> moved;
    {
      std::optional<host::os::RecordLock> taken = host::os::RecordLock::TryTake(file, 1, 2);
      ASSERT_TRUE(taken);
      // Two records from record 1 are 8 bytes from byte 4.
      EXPECT_TRUE(probe.Locked(4, 8));
      EXPECT_FALSE(probe.Locked(0, 4)) << "only the records asked for";
      moved.emplace(std::move(*taken));
    }
    EXPECT_TRUE(probe.Locked(4, 8)) << "the lock went with the move";
  }
  EXPECT_FALSE(probe.Locked(0, 0)) << "the guard's end unlocked the records";
  host::os::CloseRecordFile(file);
}

// Any close of the file drops the process's locks on it, and the file opened
// again may get the same descriptor number: a guard of the first opening
// leaves the lock of the second alone.
TEST_F(RecordFileTest, AGuardOfAFileOpenedAgainLeavesTheNewLockAlone) {
  Open("aaaabbbbcccc");
  const LockProbe probe(PathOf("records.dat"));
  std::optional<host::os::RecordLock> old = host::os::RecordLock::TryTake(file, 0, 1);
  ASSERT_TRUE(old);
  const int number = file.fd.get();
  host::os::CloseRecordFile(file);
  ASSERT_TRUE(host::os::TryOpenRecordFile(file, "RECORDS.DAT", 4));
  // open gives the lowest free number, normally the one just closed. With another number the old
  // guard could not touch the new lock, and the test would prove nothing.
  ASSERT_EQ(file.fd.get(), number) << "the test needs the number used again";
  std::optional<host::os::RecordLock> fresh = host::os::RecordLock::TryTake(file, 0, 1);
  ASSERT_TRUE(fresh);
  old.reset();
  EXPECT_TRUE(probe.Locked(0, 4));
  fresh.reset();
  EXPECT_FALSE(probe.Locked(0, 4));
  host::os::CloseRecordFile(file);
}

TEST_F(RecordFileTest, OnlyAnotherFileUnderTheNameIsAReplacement) {
  Open("aaaa");
  EXPECT_FALSE(host::os::RecordFileReplaced(file, "RECORDS.DAT"));
  // A second file renamed over the first puts a different file under the name, while the open
  // descriptor keeps the old one. Writing records.dat in place would leave it the same file.
  WriteFile("records.new", "bbbb");
  ASSERT_EQ(rename(PathOf("records.new").c_str(), PathOf("records.dat").c_str()), 0);
  EXPECT_TRUE(host::os::RecordFileReplaced(file, "RECORDS.DAT"));
  ASSERT_EQ(unlink(PathOf("records.dat").c_str()), 0);
  EXPECT_FALSE(host::os::RecordFileReplaced(file, "RECORDS.DAT")) << "a name removed leaves the open file the one";
  host::os::CloseRecordFile(file);
}

}  // namespace
