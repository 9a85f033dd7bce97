// SPDX-License-Identifier: MIT
#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/textrec.h"
#include "testing/child.h"
#include "testing/temp_dir.h"

namespace tangloom {
namespace {

// A guard for the child processes of the tests, never a pause.
constexpr double kChildSeconds = 30;

// Test setup goes through streams and plain system calls, not through the functions under test, so
// a fault in name resolution cannot hide in both the setup and the check. Append, replace and lock
// tests then look at the directory itself as well as at the file contents.
class FilesTest : public ::testing::Test {
 protected:
  // Joins the name as given, with no case folding, so a test can pass a spelling that differs from
  // the one on disk.
  std::string P(const std::string& relative) const { return dir_ + "/" + relative; }
  // Binary mode keeps CR LF and NUL bytes as given. The stream is closed on return, so the bytes
  // are in the file before the next step of a test reads it.
  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(P(relative), std::ios::binary);
    out << bytes;
  }
  void MakeDir(const std::string& relative) const {
    ASSERT_EQ(mkdir(P(relative).c_str(), 0755), 0);
  }
  // Sorted because readdir promises no order. Names with a leading dot stay in the list, which is
  // how leftover temporaries such as ".score.dat.tmp4242.0" show up.
  std::vector<std::string> Entries(const std::string& relative = ".") const {
    std::vector<std::string> names;
    DIR* d = opendir(P(relative).c_str());
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Turns a throw into a value that fits in one EXPECT. kNone means that `f` returned normally; an
  // exception other than FileError passes through and fails the test.
  static ErrorCode CodeOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const FileError& e) {
      return e.code();
    }
    return ErrorCode::kNone;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    // Drops the file type bits and keeps the permission, set-id and sticky bits: 0100644 for a
    // regular file becomes 0644.
    return st.st_mode & 07777;
  }

  testing::TempDir temp_;
  // Must stay declared after temp_, since members are initialised in that order and this one reads
  // the path from it.
  std::string dir_ = temp_.path();
};

// Runs `body` with the current directory changed to `dir`.
void InDirectory(const std::string& dir, const std::function<void()>& body) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  body();
  // The current directory belongs to the whole process, so later tests depend on this step back. A
  // failed ASSERT inside `body` returns from `body` alone, so the step is still reached.
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(FilesTest, ResolvesWithoutRegardToCase) {
  Write("score.DAT", "x");
  Write("WORD1.TXT", "x");
  MakeDir("Games");
  MakeDir("Games/Sub");
  Write("Games/Sub/Data.TXT", "x");
  // Backslashes come back as slashes and a doubled slash as one, while "." and ".." stay in the
  // result. Once a directory is not found the rest is kept as given: "nodir/Score.dat" does not
  // pick up the spelling of score.DAT one level up.
  const struct {
    std::string name;
    std::string resolved;
  } cases[] = {
      {P("score.DAT"), P("score.DAT")},
      {P("score.dat"), P("score.DAT")},
      {P("SCORE.DAT"), P("score.DAT")},
      {P("word1.txt"), P("WORD1.TXT")},
      {P("games/SUB/data.txt"), P("Games/Sub/Data.TXT")},
      {dir_ + "\\GAMES\\sub\\DATA.txt", P("Games/Sub/Data.TXT")},
      {P("games//sub/./data.txt"), P("Games/Sub/./Data.TXT")},
      {P("games/sub/../../Word1.Txt"), P("Games/Sub/../../WORD1.TXT")},
      // A new file takes the name as given, in the directory found.
      {P("games/sub/NEW.txt"), P("Games/Sub/NEW.txt")},
      {P("nodir/Score.dat"), P("nodir/Score.dat")},
      {dir_ + "\\NoDir\\x", P("NoDir/x")},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePath(c.name), c.resolved) << c.name;
}

TEST_F(FilesTest, ResolvesRelativeNames) {
  Write("score.DAT", "x");
  MakeDir("Games");
  Write("Games/WORD1.TXT", "x");
  // Relative names must come back relative, neither made absolute nor stripped of a leading "./",
  // so the lookup has to run from inside the directory.
  InDirectory(dir_, [] {
    EXPECT_EQ(ResolvePath("score.dat"), "score.DAT");
    EXPECT_EQ(ResolvePath("./score.dat"), "./score.DAT");
    EXPECT_EQ(ResolvePath("games\\word1.txt"), "Games/WORD1.TXT");
    EXPECT_EQ(ResolvePath("games/../Games/Word1.txt"), "Games/../Games/WORD1.TXT");
    EXPECT_EQ(ResolvePath("tangloom.log"), "tangloom.log");
    EXPECT_TRUE(FileExists("SCORE.DAT"));
    EXPECT_FALSE(FileExists("games"));  // a directory is not a file
    EXPECT_FALSE(FileExists("missing.dat"));
  });
}

// Needs a file system that tells case apart, or the two writes would land in one file. "a.Txt"
// matches neither name exactly, and "A" (65) sorts before "a" (97), so A.TXT is found.
TEST_F(FilesTest, ExactNameWinsOverFoldedMatch) {
  Write("a.txt", "lower");
  Write("A.TXT", "upper");
  EXPECT_EQ(ReadWholeFile(P("A.TXT")), "upper");
  EXPECT_EQ(ReadWholeFile(P("a.txt")), "lower");
  EXPECT_EQ(ResolvePath(P("a.Txt")), P("A.TXT"));  // the one sorting first
}

TEST_F(FilesTest, ReadWholeFileAndFailures) {
  // The length is given because a plain C string would end at the NUL after 8 bytes. The count is
  // 3 + 2 + 3 + 1 + 5 + 2 = 16.
  std::string bytes("one\r\ntwo\0three\r\n", 16);
  Write("Data.Bin", bytes);
  EXPECT_EQ(ReadWholeFile(P("data.bin")), bytes);
  Write("empty", "");
  EXPECT_EQ(ReadWholeFile(P("EMPTY")), "");
  MakeDir("sub");
  // A missing last name and a missing directory on the way give different codes. "data.bin/x" uses
  // a file as a directory, which counts as a bad path, and 300 letters exceed the usual 255-byte
  // limit for one name.
  const struct {
    std::string name;
    ErrorCode code;
  } cases[] = {
      {P("missing.dat"), ErrorCode::kFileNotFound},
      {P("nodir/missing.dat"), ErrorCode::kPathNotFound},
      {P("data.bin/x"), ErrorCode::kPathNotFound},
      {P("sub"), ErrorCode::kPathFileAccess},
      {P(std::string(300, 'n')), ErrorCode::kBadFileName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeOf([&] { ReadWholeFile(c.name); }), c.code) << c.name;
  }
  try {
    ReadWholeFile(P("missing.dat"));
    // Reached when nothing was thrown; without it the test would pass with none of the checks
    // below having run.
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(static_cast<int>(e.code()), 53);
    EXPECT_EQ(FailureText(e.code()), "File not found");
    EXPECT_EQ(e.path(), P("missing.dat"));
  }
}

TEST_F(FilesTest, ReadRecordsThroughTheResolver) {
  Write("TANGLOOM.SCO", "249.5,\"Ann\"\r\n");
  RecordReader reader = ReadRecords(P("tangloom.sco"));
  EXPECT_EQ(reader.ReadNumber(), 249.5);
  EXPECT_EQ(reader.ReadText(), "Ann");
  // The record's two fields are used up, so a third read must throw, not return an empty text.
  EXPECT_EQ(CodeOf([&] { reader.ReadText(); }), ErrorCode::kInputPastEnd);
  EXPECT_EQ(CodeOf([&] { ReadRecords(P("score.dat")); }), ErrorCode::kFileNotFound);
}

TEST_F(FilesTest, ReplaceCreatesAndReplaces) {
  // The mask is process-wide and decides the mode of a new file: under 022 the usual 0666 becomes
  // 0644, while a stricter mask in the caller's shell would give another result. It is put back
  // once the mode has been checked.
  mode_t oldMask = umask(022);
  ReplaceFile(P("tdate.dat"), "\"01-01-90\"\r\n");
  EXPECT_EQ(ReadWholeFile(P("tdate.dat")), "\"01-01-90\"\r\n");
  EXPECT_EQ(ModeOf(P("tdate.dat")), 0644u);
  umask(oldMask);

  Write("score.DAT", "old");
  // A mode unlike the 0644 of the new file above, so the later check shows that the old file's
  // mode was carried over to its replacement.
  ASSERT_EQ(chmod(P("score.DAT").c_str(), 0600), 0);
  ReplaceFile(P("SCORE.dat"), "new contents");
  EXPECT_EQ(ReadWholeFile(P("score.DAT")), "new contents");
  EXPECT_EQ(ModeOf(P("score.DAT")), 0600u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"score.DAT", "tdate.dat"}));  // no temporaries
}

TEST_F(FilesTest, ReplaceFollowsSymbolicLink) {
  Write("real.cfg", "old");
  // The target is relative, so it is looked up from the directory of the link, not from the
  // current one.
  ASSERT_EQ(symlink("real.cfg", P("sysop.cfg").c_str()), 0);
  ReplaceFile(P("sysop.cfg"), "new");
  EXPECT_EQ(ReadWholeFile(P("real.cfg")), "new");
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. A rename straight onto the link's
  // name would leave a regular file here and the old text in real.cfg.
  ASSERT_EQ(lstat(P("sysop.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(FilesTest, ReplaceFailuresLeaveOldFileWhole) {
  EXPECT_EQ(CodeOf([&] { ReplaceFile(P("nodir/score.dat"), "x"); }), ErrorCode::kPathNotFound);
  // A directory now stands where the file should go, so the replace must fail. The file inside it
  // shows that the directory was left alone, and the listing at the end that no temporary stayed
  // behind.
  MakeDir("score.dat");
  Write("score.dat/keep", "kept");
  EXPECT_EQ(CodeOf([&] { ReplaceFile(P("SCORE.DAT"), "x"); }), ErrorCode::kPathFileAccess);
  EXPECT_EQ(ReadWholeFile(P("score.dat/keep")), "kept");
  EXPECT_EQ(Entries(), std::vector<std::string>{"score.dat"});
}

// A real write failure before the rename: the file size limit stops the
// temporary file's write (EFBIG, even for root), in a child process.
TEST_F(FilesTest, ReplaceWriteFailureLeavesOldFileWhole) {
  const std::string old = "\"Ann\",\"01-02-2024\",350\r\n";
  Write("score.dat", old);
  // The limit is set in a child because it holds for the whole process, and an ordinary user
  // cannot raise a lowered hard limit again.
  testing::Child child = testing::Child::Fork([&] {
    // Going past the limit raises SIGXFSZ, which kills the process by default. With the signal
    // ignored the write returns EFBIG, and ReplaceFile can report it.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {8, 8};
    // 100 marks a limit that could not be set and 101 a replace that did not throw, so the parent
    // can tell both from the expected error code.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    try {
      ReplaceFile(P("score.dat"), std::string(4096, 'x'));
    } catch (const FileError& e) {
      return static_cast<int>(e.code());
    }
    return 101;
  });
  EXPECT_EQ(child.Wait(kChildSeconds), static_cast<int>(ErrorCode::kDiskFull));
  EXPECT_EQ(ReadWholeFile(P("score.dat")), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"score.dat"});  // temporary removed
}

// A program killed before its rename leaves its temporary file; the next
// replace of that file removes it once it is old, never one in progress.
TEST_F(FilesTest, ReplaceRemovesStaleTemporaries) {
  // Three cases: old and for this target, which goes; fresh and for this target, which stays; old
  // but for another target, which stays too.
  Write(".score.dat.tmp4242.0", "killed an hour ago");
  Write(".score.dat.tmp4343.7", "being written");
  Write(".tangloom.sco.tmp4242.1", "another file's");
  // Ages as the clock the code reads gives them (the file system's own stamps
  // may come from another).
  const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  const timespec justNow[2] = {{time(nullptr), 0}, {time(nullptr), 0}};
  // The stamps are set after the writes, since writing moves the modification time to now. The two
  // entries are the access time and the modification time, in that order.
  ASSERT_EQ(utimensat(AT_FDCWD, P(".score.dat.tmp4242.0").c_str(), hourAgo, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, P(".score.dat.tmp4343.7").c_str(), justNow, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, P(".tangloom.sco.tmp4242.1").c_str(), hourAgo, 0), 0);
  ReplaceFile(P("score.dat"), "10\r\n");
  std::vector<std::string> left = Entries();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".score.dat.tmp4343.7", ".tangloom.sco.tmp4242.1",
                                            "score.dat"}));
}

// A disk that fills up part-way through a line: the file size limit lets the
// first bytes through and stops the rest. The part written is taken back.
TEST_F(FilesTest, AppendCutShortLeavesWholeLines) {
  const std::string old = "Ann entered the game at 10:00:00 on 01-02-2024\r\n";
  Write("tangloom.log", old);
  testing::Child child = testing::Child::Fork([&] {
    signal(SIGXFSZ, SIG_IGN);
    // The old line is 48 bytes, so the limit is 58: "Bob entere" fits and the rest does not. The
    // file must then be back at exactly 48 bytes.
    const rlim_t room = old.size() + 10;
    struct rlimit limit = {room, room};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    try {
      AppendToFile(P("tangloom.log"), "Bob entered the game at 11:00:00 on 01-02-2024\r\n");
    } catch (const FileError& e) {
      return static_cast<int>(e.code());
    }
    return 101;
  });
  EXPECT_EQ(child.Wait(kChildSeconds), static_cast<int>(ErrorCode::kDiskFull));
  EXPECT_EQ(ReadWholeFile(P("tangloom.log")), old);
}

TEST_F(FilesTest, AppendAndDelete) {
  AppendToFile(P("tangloom.log"), "Ann entered the game at 10:00:00 on 01-02-2024\r\n");
  // The first call created the file. This one, in capitals, must find the same file and not start
  // a second log beside it.
  AppendToFile(P("TANGLOOM.LOG"), "Bob entered the game at 11:00:00 on 01-02-2024\r\n");
  EXPECT_EQ(ReadWholeFile(P("tangloom.log")),
            "Ann entered the game at 10:00:00 on 01-02-2024\r\n"
            "Bob entered the game at 11:00:00 on 01-02-2024\r\n");
  EXPECT_EQ(CodeOf([&] { AppendToFile(P("nodir/x.log"), "x"); }), ErrorCode::kPathNotFound);
  EXPECT_TRUE(DeleteFile(P("Tangloom.Log")));
  // A file that is already gone gives false, not an exception, and so does a missing directory,
  // although appending there throws.
  EXPECT_FALSE(DeleteFile(P("tangloom.log")));
  EXPECT_FALSE(DeleteFile(P("nodir/tangloom.log")));
  MakeDir("d");
  EXPECT_NE(CodeOf([&] { DeleteFile(P("d")); }), ErrorCode::kNone);
}

TEST_F(FilesTest, WriteInPlaceKeepsTheBytesAfterTheRecord) {
  ReplaceFile(P("PCBOARD.SYS"), std::string("-1 0 0 0XtailBytes", 18));
  // Four bytes overwrite the leading "-1 0" and the other 14 stay, so the length is still 18.
  // ReplaceFile would have cut the file down to the four.
  WriteInPlace(P("pcboard.sys"), " 0-1");
  EXPECT_EQ(ReadWholeFile(P("PCBOARD.SYS")), " 0-1 0 0XtailBytes");
  WriteInPlace(P("USERS.SYS"), "new");
  EXPECT_EQ(ReadWholeFile(P("USERS.SYS")), "new");
  EXPECT_EQ(CodeOf([&] { WriteInPlace(P("nodir/USERS.SYS"), "x"); }), ErrorCode::kPathNotFound);
}

TEST_F(FilesTest, NodeLockCreatesLockFile) {
  { NodeLock lock(dir_); }
  // The lock object is already destroyed here: releasing the lock leaves its file in place.
  EXPECT_TRUE(FileExists(P("tangloom.lck")));
  EXPECT_EQ(CodeOf([&] { NodeLock lock(P("nodir")); }), ErrorCode::kPathNotFound);
  InDirectory(dir_, [] { NodeLock lock; });
}

// A flock lock belongs to the open file, so this separate open conflicts with a holder in another
// process or in this one. LOCK_NB makes the test return at once, and close drops the lock if it
// was taken. The file must exist, as a failed open also gives false.
bool LockIsFree(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// The child holds the lock; the parent's NodeLock waits until the child has
// written its mark and let go.
TEST_F(FilesTest, NodeLockSerialisesProcesses) {
  // One pipe for each direction: the child reports on `held` that it has the lock, and the parent
  // tells it on `release` to go on.
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string order = P("order.txt");
  testing::Child child = testing::Child::Fork([&] {
    close(held[0]);
    close(release[1]);
    NodeLock lock(dir_);
    char c = 'h';
    // Sent after the lock is taken, so once the parent has read the byte the lock is known to be
    // held.
    if (write(held[1], &c, 1) != 1) return 2;
    if (read(release[0], &c, 1) != 1) return 3;
    usleep(5000);  // the parent is blocked in its NodeLock by now, or soon
    // The order of the two marks rests on the lock, not on the sleep: the child still holds it
    // here and lets go on return. The sleep just makes it likely that the parent really has to
    // wait.
    AppendToFile(order, "child ");
    return 0;
  });
  // With the parent's copy of the write end closed, a child that dies early gives end of file on
  // the read below, not an endless wait.
  close(held[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  EXPECT_FALSE(LockIsFree(P("tangloom.lck")));  // the child's lock is held
  ASSERT_EQ(write(release[1], &c, 1), 1);
  {
    NodeLock lock(dir_);
    AppendToFile(order, "parent");
  }
  EXPECT_EQ(child.Wait(kChildSeconds), 0);
  EXPECT_EQ(ReadWholeFile(order), "child parent");
  EXPECT_TRUE(LockIsFree(P("tangloom.lck")));  // released by the destructors
  close(held[0]);
  close(release[1]);
}

// A waiter on a clock of its own: each pause moves it on, and `onPause` may
// act at a given pause.
class CountingWaiter final : public LockWaiter {
 public:
  double Now() override { return now; }
  // No real time passes. The pause is recorded and the clock moved on before the callback runs, so
  // the callback sees a count that starts at 1 and includes the current pause.
  void Pause(double seconds) override {
    pauses.push_back(seconds);
    now += seconds;
    if (onPause) onPause(pauses.size());
  }
  double now = 1000;
  std::vector<double> pauses;
  // Empty unless a test sets it, hence the check before the call: calling an empty std::function
  // throws.
  std::function<void(size_t)> onPause;
};

// A child that holds the lock of `dir` until its pipe is written to.
struct Holder {
  // Returns after the child's byte has arrived, so a test that has a Holder can count on the lock
  // being taken.
  explicit Holder(const std::string& dir) {
    int held[2];
    EXPECT_EQ(pipe(held), 0);
    EXPECT_EQ(pipe(release), 0);
    child = testing::Child::Fork([&] {
      NodeLock lock(dir);
      char c = 'h';
      if (write(held[1], &c, 1) != 1) return 2;
      // The child sits in this read with its NodeLock in scope. The return value is worked out
      // first, then the lock is released, then the child exits.
      return read(release[0], &c, 1) == 1 ? 0 : 3;
    });
    char c = 0;
    EXPECT_EQ(read(held[0], &c, 1), 1);
    close(held[0]);
    close(held[1]);
  }
  ~Holder() {
    close(release[0]);
    close(release[1]);
  }
  // Waiting for the child's exit, not just sending the byte, means that the lock is free when this
  // returns. The byte is what ends the child's read: the child has its own copy of the write end,
  // so closing the parent's ends would not.
  void Release() {
    EXPECT_EQ(write(release[1], "r", 1), 1);
    EXPECT_EQ(child.Wait(kChildSeconds), 0);
  }
  int release[2];
  testing::Child child;
};

TEST_F(FilesTest, NodeLockGivesUpAfterThirtySecondsOfPauses) {
  Holder holder(dir_);
  CountingWaiter waiter;
  try {
    NodeLock lock(dir_, waiter);
    ADD_FAILURE() << "the lock was taken";
  } catch (const FileError& failure) {
    EXPECT_EQ(failure.code(), ErrorCode::kPermissionDenied);
    EXPECT_EQ(failure.path(), P("tangloom.lck"));
    // The short text names just the file, while the line for the program "tglaux" carries the full
    // path and the time waited.
    EXPECT_EQ(StopText(failure), "Lock held by another program: tangloom.lck");
    EXPECT_EQ(FileLine("tglaux", failure),
              "tglaux: " + P("tangloom.lck") + ": lock held by another program for 30 seconds");
  }
  // The clock starts at 1000, so giving up at 1030 means that the pauses add up to the limit
  // without running past it.
  EXPECT_DOUBLE_EQ(waiter.now, 1030);
  // Short pauses first, then none longer than a twentieth of a second: a
  // lock let go is taken soon, and the wait costs no CPU.
  ASSERT_GE(waiter.pauses.size(), 3u);
  EXPECT_DOUBLE_EQ(waiter.pauses[0], 0.001);
  EXPECT_DOUBLE_EQ(waiter.pauses[1], 0.002);
  EXPECT_LE(*std::max_element(waiter.pauses.begin(), waiter.pauses.end()), 0.05);
  // Thirty seconds at 0.05 each take at least 600 pauses, which leaves room for 19 more to make up
  // for the short ones at the start.
  EXPECT_LT(waiter.pauses.size(), 620u);
  holder.Release();
}

TEST_F(FilesTest, NodeLockTakenOnceTheHolderLetsGo) {
  Holder holder(dir_);
  CountingWaiter waiter;
  // Release returns after the child has exited, so the attempt that follows the 20th pause must
  // succeed. A 21st pause would mean that the lock was not tried again after the wait.
  waiter.onPause = [&](size_t pause) {
    if (pause == 20) holder.Release();
  };
  { NodeLock lock(dir_, waiter); }
  EXPECT_EQ(waiter.pauses.size(), 20u);
  EXPECT_LT(waiter.now, 1030);
}

TEST_F(FilesTest, ReadRegularFileOnlyWithinItsBound) {
  Write("DOOR.SYS", std::string(100, 'x'));
  // The bound is inclusive: 100 bytes pass with a bound of 100 and are refused with 99.
  EXPECT_EQ(ReadRegularFile(P("door.sys"), 100), std::string(100, 'x'));
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  MakeDir("sub");
  // The kinds of file matter as much as the size: a plain open of a fifo for reading waits for a
  // writer, and /dev/zero never ends, so both must be refused and not read.
  const struct {
    std::string name;
    size_t bound;
    ErrorCode code;
    std::string detail;
  } cases[] = {
      {P("DOOR.SYS"), 99, ErrorCode::kPathFileAccess, "longer than 99 bytes"},
      {P("fifo"), 100, ErrorCode::kPathFileAccess, "not a regular file"},
      {P("sub"), 100, ErrorCode::kPathFileAccess, "not a regular file"},
      {"/dev/zero", 100, ErrorCode::kPathFileAccess, "not a regular file"},
      {P("missing"), 100, ErrorCode::kFileNotFound, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadRegularFile(c.name, c.bound);
      ADD_FAILURE() << "read";
    } catch (const FileError& failure) {
      EXPECT_EQ(failure.code(), c.code);
      EXPECT_EQ(failure.detail(), c.detail);
      EXPECT_EQ(failure.path(), c.name);
    }
  }
}

TEST(FailureText, Texts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {53, "File not found"},    {62, "Input past end of file"}, {61, "Disk full"},
      {70, "Permission denied"}, {75, "Path/File access error"}, {76, "Path not found"},
      {57, "Device I/O error"},  {63, "Bad record number"},      {52, "Bad file name or number"},
      {64, "Bad file name"},     {99, "Unprintable error"},      {0, "Unprintable error"},
  };
  // The cast lets the table hold numbers outside the known codes; 99 and 0 both get the fallback
  // text.
  for (const auto& c : cases) EXPECT_EQ(FailureText(static_cast<ErrorCode>(c.code)), c.text);
}

TEST(ErrorCodeFromErrno, Mapping) {
  const struct {
    int err;
    ErrorCode code;
  } cases[] = {
      {ENOENT, ErrorCode::kFileNotFound},
      {ENOTDIR, ErrorCode::kPathNotFound},
      {ENOSPC, ErrorCode::kDiskFull},
      {EDQUOT, ErrorCode::kDiskFull},
      {EACCES, ErrorCode::kPermissionDenied},
      {EPERM, ErrorCode::kPermissionDenied},
      {EROFS, ErrorCode::kPermissionDenied},
      {EISDIR, ErrorCode::kPathFileAccess},
      {EIO, ErrorCode::kDeviceIo},
      {EINVAL, ErrorCode::kPathFileAccess},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCodeFromErrno(c.err), c.code) << c.err;
  try {
    // The same errno as in the second call, but the path decides: the directory is missing here,
    // which makes it a path error, while /tmp exists and just the file is missing.
    ThrowFileError(ENOENT, "/no/such/dir/file");
  } catch (const FileError& e) {
    EXPECT_EQ(e.code(), ErrorCode::kPathNotFound);
  }
  try {
    ThrowFileError(ENOENT, "/tmp/no-such-file-here");
  } catch (const FileError& e) {
    EXPECT_EQ(e.code(), ErrorCode::kFileNotFound);
  }
}

}  // namespace
}  // namespace tangloom
