// SPDX-License-Identifier: MIT
// What another process, another user or a careless sysop can put in the way:
// a lock held and never let go, a node directory others can look into, word
// lists without a playable word, a puzzle count beyond any game, drop files
// that are no files. Every one ends in a bounded time with a message that
// names the file.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "faults/programs.h"
#include "testing/game_dir.h"

namespace tangloom::faults {
namespace {

// The fault layer preloaded with `settings` (it logs the files created).
std::vector<std::string> WatchEnv(std::vector<std::string> settings) {
  return tangloom::testing::PreloadEnv(FAULT_SHIM, std::move(settings));
}

const std::vector<std::string> kSkipSleeps = {"TANGLOOM_SKIP_SLEEPS=1"};

// The lock on "tangloom.lck" of a game directory, held by this process.
class HeldLock {
 public:
  explicit HeldLock(const GameDir& dir)
      : fd_(open((dir.path() + "/tangloom.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The game's data files as they stand, to see that a failed run left them.
std::map<std::string, std::string> DataFiles(const GameDir& dir) {
  std::map<std::string, std::string> files;
  for (const char* name :
       {"score.dat", "tangloom.sco", "tangloom.mon", "tangloom.log", "tdate.dat", "sysop.cfg"}) {
    files[name] = dir.Read(name);
  }
  return files;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// ---- The node lock ----

TEST(NodeLockBoundTest, ALockHeldByAnotherProcessEndsTheRunAfterThirtySeconds) {
  GameDir dir;
  const auto before = DataFiles(dir);
  HeldLock held(dir);

  const Outcome door = RunDoor(dir, kQuitAtOnce, WatchEnv(kSkipSleeps));
  EXPECT_EQ(door.status, 1) << door.err;
  EXPECT_TRUE(Holds(door.err,
                    "Lock held by another program: tangloom.lck\n"
                    "tangl30: tangloom.lck: lock held by another program for 30 seconds\n"))
      << door.err;

  const Outcome reset = RunUtility(dir, "reset", WatchEnv(kSkipSleeps));
  EXPECT_EQ(reset.status, 1) << reset.err;
  EXPECT_TRUE(Holds(reset.err,
                    "Lock held by another program: tangloom.lck\n"
                    "tglaux: tangloom.lck: lock held by another program for 30 seconds\n"))
      << reset.err;
  EXPECT_EQ(DataFiles(dir), before);
  EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
}

// The wait for the lock keeps the call's timers: a caller with a minute left
// is ended by the supervision tick while the door waits.
TEST(NodeLockBoundTest, TheTimeLimitHoldsWhileTheLockIsAwaited) {
  GameDir dir;
  std::vector<std::string> doorSys = tangloom::testing::Lines(dir.Read("DOOR.SYS"));
  doorSys.at(17) = "60";  // seconds left
  doorSys.at(18) = "1";   // minutes left
  dir.Write("DOOR.SYS", tangloom::testing::WithCrlf(doorSys));
  const auto before = DataFiles(dir);
  HeldLock held(dir);

  const Outcome door = RunDoor(dir, kQuitAtOnce, WatchEnv(kSkipSleeps));
  EXPECT_EQ(door.status, 0) << door.err;
  EXPECT_TRUE(Holds(door.out, "Sorry, but your time has expired!")) << door.out;
  EXPECT_FALSE(Holds(door.err, "Lock held")) << door.err;
  EXPECT_EQ(DataFiles(dir), before);
}

// The wait for the lock keeps the hang-up handling: the BBS's SIGTERM ends
// the call at once, with the carrier-lost notice and the drop file written
// back.
TEST(NodeLockBoundTest, AHangUpEndsTheWaitForTheLock) {
  GameDir dir;
  HeldLock held(dir);
  // The write-back replaces the file: its inode changes.
  struct stat before;
  ASSERT_EQ(stat((dir.path() + "/DOOR.SYS").c_str(), &before), 0);

  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (dir.path() + "/tangloom.lck").c_str(), IN_OPEN), 0);
  Child door(Program(DoorProgram(), {"--line", "stdio", "--console", "none", "door.cfg"},
                     dir.path(), {}, kQuitAtOnce));
  char events[4096];
  ASSERT_GT(read(watch, events, sizeof events), 0);  // the door opens the lock file
  close(watch);
  ASSERT_EQ(kill(door.pid(), SIGTERM), 0);
  const Outcome outcome = door.Finish(5);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "Carrier lost ... Loading Fault BBS\n");
  struct stat after;
  ASSERT_EQ(stat((dir.path() + "/DOOR.SYS").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
}

// ---- Modes: the lock file and the temporaries of a replace ----

// The files created in the game directory, with the mode each had the moment
// it existed.
std::map<std::string, mode_t> CreatedModes(const std::string& log) {
  std::map<std::string, mode_t> modes;
  std::istringstream in(log);
  std::string mode, path;
  while (in >> mode >> path) {
    std::string name = std::filesystem::path(path).filename().string();
    // ".score.dat.tmp1234.0" stands for the temporaries of score.dat.
    if (name[0] == '.' && name.find(".tmp") != std::string::npos) {
      name = "temporary of " + name.substr(1, name.find(".tmp") - 1);
    }
    modes[name] = static_cast<mode_t>(std::stoul(mode, nullptr, 8));
  }
  return modes;
}

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(umask(mask)) {}
  ~UmaskScope() { umask(old_); }

 private:
  mode_t old_;
};

TEST(FileModeTest, TemporariesHaveTheirFinalModeFromTheStart) {
  GameDir dir;
  dir.Remove("tangloom.lck");
  ASSERT_EQ(chmod((dir.path() + "/DOOR.SYS").c_str(), 0600), 0);
  ASSERT_EQ(chmod((dir.path() + "/score.dat").c_str(), 0640), 0);
  const std::string log = dir.Outside("created.log");
  Outcome door;
  {
    UmaskScope open(0);  // nothing narrows what the program asks for
    door = RunDoor(dir, kQuitAtOnce, WatchEnv({"TANGLOOM_CREATE_LOG=" + log}));
  }
  EXPECT_EQ(door.status, 0) << door.err;
  const std::map<std::string, mode_t> created =
      CreatedModes(tangloom::testing::ReadFileIfThere(log).value_or(""));
  const std::map<std::string, mode_t> expected = {
      {"temporary of DOOR.SYS", 0600}, {"temporary of score.dat", 0640}, {"tangloom.lck", 0600}};
  for (const auto& [name, mode] : expected) {
    ASSERT_EQ(created.count(name), 1u) << name;
    EXPECT_EQ(created.at(name), mode) << name;
  }
  EXPECT_EQ(ModeOf(dir.path() + "/DOOR.SYS"), 0600u);
  EXPECT_EQ(ModeOf(dir.path() + "/score.dat"), 0640u);
  EXPECT_EQ(ModeOf(dir.path() + "/tangloom.lck"), 0600u);
}

// Nodes run as users of one group share a group-writable game directory:
// the group may take the lock, whatever the umask took; a lock file an older
// installation left open to everyone is closed to others.
TEST(FileModeTest, TheLockFileIsTheOwnersOrTheGroups) {
  GameDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0775), 0);
  {
    UmaskScope narrow(077);
    EXPECT_EQ(RunUtility(dir, "reset").status, 0);
  }
  EXPECT_EQ(ModeOf(dir.path() + "/tangloom.lck"), 0660u);

  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir.path() + "/tangloom.lck").c_str(), 0644), 0);
  EXPECT_EQ(RunDoor(dir, kQuitAtOnce).status, 0);
  EXPECT_EQ(ModeOf(dir.path() + "/tangloom.lck"), 0600u);

  if (geteuid() != 0) GTEST_SKIP() << "another user needs root to be made";
  // The way to the directory is open to everyone: a file of mode 0644 there
  // can be read by another user, the lock file cannot.
  const std::string parent = std::filesystem::path(dir.path()).parent_path().string();
  ASSERT_EQ(chmod(parent.c_str(), 0755), 0);
  dir.Write("open.txt", "x");
  ASSERT_EQ(chmod((dir.path() + "/open.txt").c_str(), 0644), 0);
  const std::string lockPath = dir.path() + "/tangloom.lck";
  const std::string openPath = dir.path() + "/open.txt";
  tangloom::testing::Child other = tangloom::testing::Child::Fork([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
    const int readable = open(openPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (readable < 0) return 3;
    close(readable);
    const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 && errno == EACCES ? 0 : 1;
  });
  EXPECT_EQ(other.Wait(30), 0);  // another user cannot open it, so cannot hold it
  dir.Remove("open.txt");
}

// ---- Bad data: no playable word, an absurd count ----

std::string ListOf(const std::string& word, const std::string& category, int records) {
  std::string text;
  for (int i = 0; i < records; ++i) text += "\"" + word + "\",\"" + category + "\"\r\n";
  return text;
}

TEST(BadDataTest, WordListsWithoutAPlayableWordEndTheCall) {
  const struct {
    const char* what;
    const char* word;
    const char* category;
    size_t bonusLines;  // each rejected word with a bonus still shows its line
  } cases[] = {
      {"three letters", "CAT", "PLANT", 0},
      {"thirteen letters, a bonus category", "ABCDEFGHIJKLM", "ANIMAL", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir dir;
    for (int n = 1; n <= 5; ++n) {
      dir.Write("WORD" + std::to_string(n) + ".TXT", ListOf(c.word, c.category, 100));
    }
    const Outcome door = RunDoor(dir, "\r\rN");
    EXPECT_EQ(door.status, 1) << door.err;
    EXPECT_TRUE(Holds(door.err,
                      "No playable word in WORD1.TXT to WORD5.TXT\n"
                      "tangl30: WORD1.TXT to WORD5.TXT: no word of 4 to 12 characters in 1000 "
                      "draws\n"))
        << door.err;
    EXPECT_EQ(Count(door.out, "BONUS POINTS!"), c.bonusLines);
  }
}

TEST(BadDataTest, APuzzleCountBeyondAnyGameIsRefused) {
  const struct {
    const char* program;
    const char* mode;
  } runs[] = {{"tangl30", ""}, {"tglaux", "tourny"}, {"tglaux", "reset"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(run.program) + " " + run.mode);
    GameDir dir;
    dir.Write("sysop.cfg", Crlf("1E30\n5\n100\n" + std::to_string(ThisMonth()) +
                                "\nY\nbullcol.ans\nbullmono.txt\n"));
    dir.Write("tourny.txt", "\"HORSE\",\"ANIMAL\"\r\n");
    const auto before = DataFiles(dir);
    const bool door = std::string(run.program) == "tangl30";
    const Outcome outcome = door ? RunDoor(dir, kQuitAtOnce) : RunUtility(dir, run.mode);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_TRUE(Holds(outcome.err, std::string("Puzzles per game in sysop.cfg out of range: 1E+30 "
                                               "(at most 10000)\n") +
                                       run.program +
                                       ": sysop.cfg: puzzles per game 1E+30 is more than 10000\n"))
        << outcome.err;
    EXPECT_EQ(DataFiles(dir), before);
    EXPECT_EQ(dir.Read("tourny.txt"), "\"HORSE\",\"ANIMAL\"\r\n");
  }
}

// ---- Drop files that are no files ----

TEST(DropFileTest, OnlyARegularFileOfAtMostAMegabyteIsRead) {
  const struct {
    const char* what;
    void (*make)(const std::string& path);
    const char* detail;
  } cases[] = {
      {"/dev/zero",
       [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
       "not a regular file"},
      {"a FIFO nobody writes",
       [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "not a regular file"},
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
       "not a regular file"},
      {"2 GB, sparse",
       [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 2LL << 30), 0); },
       "longer than 1048576 bytes"},
      {"one byte over a megabyte",
       [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), (1 << 20) + 1), 0); },
       "longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir dir;
    const auto before = DataFiles(dir);
    const std::string path = dir.path() + "/DOOR.SYS";
    if (std::string(c.what).find("byte") == std::string::npos &&
        std::string(c.what).find("GB") == std::string::npos) {
      dir.Remove("DOOR.SYS");
    }
    c.make(path);
    // The error trap's pause passes at once.
    const Outcome door = RunDoor(dir, kQuitAtOnce, WatchEnv(kSkipSleeps));
    EXPECT_EQ(door.status, 1) << door.err;
    EXPECT_EQ(door.err, std::string("Path/File access error  Aborting.......\n") +
                            "tangl30: DOOR.SYS: " + c.detail + "\n");
    const std::string errorLog = dir.Read("JAMBLN.ERR");
    EXPECT_EQ(errorLog.rfind("Jambline: ERROR #  75  in Line 0  ON ", 0), 0u) << errorLog;
    EXPECT_EQ(DataFiles(dir), before);
  }
}

}  // namespace
}  // namespace tangloom::faults
