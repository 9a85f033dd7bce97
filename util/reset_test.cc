// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.h"
#include "testing/faulty_files.h"
#include "util/test_support.h"

namespace tangloom::util {
namespace {

// Runs RESET on a game directory holding an older period's files and checks the files, the screen
// and the error stream afterwards. The fixture writes the starting files, a test changes what it
// needs, and Run hands the directory, clock_ and the captured streams to the utility. The reset
// calls clock_ after taking its lock and reading the configuration, but before it replaces a file,
// so some tests use the clock as a hook to look or interfere at that point.
const std::string kConfig = "10\r\n5\r\n100\r\n3\r\nY\r\nbull.ans\r\nbull.txt\r\n";
const std::string kNoLeader = "0,\"Sysop\"\r\n";

// The leading 10 counts the rows that follow and does not come from the first line of sysop.cfg.
std::string NobodyTable(const std::string& date) {
  std::string table = "10\r\n";
  for (int i = 0; i < 10; ++i) table += "\"Nobody\",\"" + date + "\",\"0\"\r\n";
  return table;
}

class ResetTest : public GameDirTest {
 protected:
  void SetUp() override {
    // The base sets clock_ first; a test that wants another clock assigns it after this and before
    // Run.
    GameDirTest::SetUp();
    WriteFile("sysop.cfg", kConfig);
    WriteFile("scr005.dat", "RESET SCREEN\r\n");
    WriteFile("tdate.dat", "\"12-20-2024\"\r\n");
    WriteFile("tangloom.sco", "1500,\"Old Leader\"\r\n");
    WriteFile("tangloom.mon", "900,\"Older Leader\"\r\n");
    WriteFile("score.dat", "1\r\n\"Old Leader\",\"12-20-2024\",1500\r\n");
    WriteFile("tangloom.log", "Someone entered the game at 10:00:00 on 12-20-2024\r\nmore\r\n");
  }
};

TEST_F(ResetTest, StartsNewPeriodOnTheDay) {
  ASSERT_EQ(Run({"RESET"}), 0);
  EXPECT_EQ(ReadFile("tdate.dat"), "\"01-01-90\"\r\n");
  EXPECT_EQ(ReadFile("tangloom.sco"), kNoLeader);
  EXPECT_EQ(ReadFile("tangloom.mon"), kNoLeader);
  EXPECT_EQ(ReadFile("score.dat"), NobodyTable("12-21-2024"));
  const std::string log = ReadFile("tangloom.log");
  EXPECT_EQ(log, "Log file reset on           12-21-2024\r\n");
  // find counts from 0: 18 characters of text and 10 spaces put the date at offset 28.
  EXPECT_EQ(log.find("12-21-2024"), 28u);  // column 29
  // Only the fourth line changes, from the old reset month 3 to the clock's 12.
  EXPECT_EQ(ReadFile("sysop.cfg"), "10\r\n5\r\n100\r\n12\r\nY\r\nbull.ans\r\nbull.txt\r\n");
  // The last line feed is the empty line printed after the screen file.
  EXPECT_EQ(out_.str(), "RESET SCREEN\r\n\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(ResetTest, DateAndMonthComeFromTheClock) {
  ClockReading january = TestDay();
  january.year = 2025;
  january.month = 1;
  january.day = 2;
  clock_ = [january] { return january; };
  ASSERT_EQ(Run({"reset"}), 0);
  EXPECT_EQ(ReadFile("score.dat"), NobodyTable("01-02-2025"));
  EXPECT_EQ(ReadFile("tangloom.log"), "Log file reset on           01-02-2025\r\n");
  EXPECT_EQ(ReadFile("sysop.cfg"), "10\r\n5\r\n100\r\n1\r\nY\r\nbull.ans\r\nbull.txt\r\n");
}

TEST_F(ResetTest, RewritesConfigurationInResetForm) {
  struct Case {
    std::string given;
    std::string rewritten;
  };
  // Quoted comma fields, bare line feeds, outer blanks and a missing final line end all come out
  // as seven plain CR LF lines. Inner blanks, a lower-case y, an empty field and numbers such as
  // -5 or 12.5 are carried over unchanged; only the month becomes 12.
  const std::vector<Case> cases = {
      {"10,5,100,3,\"y\",\"C:\\BBS\\BULL.ANS\",\"bull.txt\"\r\n",
       "10\r\n5\r\n100\r\n12\r\ny\r\nC:\\BBS\\BULL.ANS\r\nbull.txt\r\n"},
      {"  25\n1\n250\n11\nN\nmy bull.ans  \nplain bull.txt\n",
       "25\r\n1\r\n250\r\n12\r\nN\r\nmy bull.ans\r\nplain bull.txt\r\n"},
      {"-5\r\n80\r\n12.5\r\n12\r\n\r\nA.ANS\r\nB.TXT",
       "-5\r\n80\r\n12.5\r\n12\r\n\r\nA.ANS\r\nB.TXT\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile("sysop.cfg", c.given);
    ASSERT_EQ(Run({"RESET"}), 0) << c.given;
    EXPECT_EQ(ReadFile("sysop.cfg"), c.rewritten) << c.given;
  }
}

TEST_F(ResetTest, ReplacesFilesWhateverTheirLetterCase) {
  std::filesystem::rename(PathOf("score.dat"), PathOf("SCORE.DAT"));
  std::filesystem::rename(PathOf("tangloom.log"), PathOf("TANGLOOM.LOG"));
  std::filesystem::rename(PathOf("scr005.dat"), PathOf("SCR005.DAT"));
  ASSERT_EQ(Run({"RESET"}), 0);
  EXPECT_EQ(ReadFile("SCORE.DAT"), NobodyTable("12-21-2024"));
  EXPECT_EQ(ReadFile("TANGLOOM.LOG"), "Log file reset on           12-21-2024\r\n");
  // A second file under the lower-case name would mean the reset had created a new one beside the
  // old.
  EXPECT_FALSE(Exists("score.dat"));
  EXPECT_FALSE(Exists("tangloom.log"));
  EXPECT_EQ(out_.str(), "RESET SCREEN\r\n\n");
}

TEST_F(ResetTest, ClearsTheScreenOnATerminal) {
  terminal_ = true;
  ASSERT_EQ(Run({"RESET"}), 0);
  EXPECT_EQ(out_.str(), "\x1b[2J\x1b[HRESET SCREEN\r\n\n");
}

TEST_F(ResetTest, MissingScreenFileIsOnlyAComplaint) {
  std::filesystem::remove(PathOf("scr005.dat"));
  ASSERT_EQ(Run({"RESET"}), 0);
  EXPECT_EQ(err_.str(), "File not found - scr005.dat\n");
  EXPECT_EQ(out_.str(), "\n");
  EXPECT_EQ(ReadFile("score.dat"), NobodyTable("12-21-2024"));
}

// The closing period's table is kept: the month of the last reset (3 in the
// fixture), or the month before when the last reset was this month's.
TEST_F(ResetTest, KeepsTheClosingMonthsTableOnce) {
  const std::string table = ReadFile("score.dat");
  ASSERT_EQ(Run({"RESET"}), 0);
  EXPECT_EQ(ReadFile("history/2024-03.dat"), table);
  // Again the same day: that month is December's own, and November is kept
  // by hand already.
  WriteFile("history/2024-11.dat", "kept by hand\r\n");
  // The first run stored month 12, today's own, so this run closes month 11 and finds its history
  // file already there.
  ASSERT_EQ(Run({"RESET"}), 0);
  EXPECT_EQ(ReadFile("history/2024-11.dat"), "kept by hand\r\n");
  EXPECT_EQ(ReadFile("history/2024-03.dat"), table);
  EXPECT_FALSE(Exists("history/2024-12.dat"));
}

TEST_F(ResetTest, EmptiesNothingWhenTheTableCannotBeKept) {
  // A plain file of this name keeps the folder from being made, so the reset fails before its
  // first replacement.
  WriteFile("history", "a file where the folder belongs");
  const auto before = Snapshot();
  EXPECT_EQ(Run({"RESET"}), 1);
  EXPECT_EQ(WithoutSysopLine(err_.str()), "Path not found\n");
  auto after = Snapshot();
  // The run creates the lock file even when it fails, so it is left out of the comparison.
  after.erase("tangloom.lck");
  EXPECT_EQ(after, before);
}

TEST_F(ResetTest, HoldsTheNodeLockWhileWriting) {
  bool lockedByReset = false;
  clock_ = [&] {
    int fd = open(PathOf("tangloom.lck").c_str(), O_RDWR);
    // This open has its own file description, so flock conflicts with the reset's lock even inside
    // one process. LOCK_NB is needed: a waiting call would block the very thread that holds the
    // lock.
    lockedByReset = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) close(fd);
    return TestDay();
  };
  ASSERT_EQ(Run({"RESET"}), 0);
  EXPECT_TRUE(lockedByReset);
}

TEST_F(ResetTest, FailureLeavesFilesAlreadyWritten) {
  // The configuration vanishes after the entry read it, before the rewrite.
  clock_ = [this] {
    std::filesystem::remove(PathOf("sysop.cfg"));
    return TestDay();
  };
  EXPECT_EQ(Run({"RESET"}), 1);
  EXPECT_EQ(WithoutSysopLine(err_.str()), "File not found\n");
  // The configuration is rewritten last, so the other files are already new when the error comes.
  EXPECT_EQ(ReadFile("tdate.dat"), "\"01-01-90\"\r\n");
  EXPECT_EQ(ReadFile("tangloom.mon"), kNoLeader);
  EXPECT_EQ(ReadFile("score.dat"), NobodyTable("12-21-2024"));
  EXPECT_EQ(ReadFile("tangloom.log"), "Log file reset on           12-21-2024\r\n");
  EXPECT_FALSE(Exists("sysop.cfg"));
}

// A disk that fills while the fresh table is written: the old table stays
// whole and is kept, and the sysop is told the disk is full, not more.
TEST_F(ResetTest, AFullDiskWhileWritingTheTableLeavesTheOldOneWhole) {
  testing::FaultyFileSystem files;
  files.Fail(testing::FaultyFileSystem::Call::kWrite, "score.dat", ENOSPC, 10);
  const std::string table = ReadFile("score.dat");
  {
    // The faulty file system is in force for this block only; the checks below come after it.
    FileSystemScope scope(files);
    EXPECT_EQ(Run({"RESET"}), 1);
  }
  EXPECT_EQ(err_.str(), "Disk full\ntglaux: " + PathOf("score.dat") +
                            ": no space left (the file system of the game directory has no room "
                            "left)\n");
  EXPECT_EQ(ReadFile("score.dat"), table);
  // The history copy is made before the table is replaced, so it exists although the write failed.
  EXPECT_EQ(ReadFile("history/2024-03.dat"), table);
  // The screen waits for the reset to be done.
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace tangloom::util
