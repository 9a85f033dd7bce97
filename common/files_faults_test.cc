// SPDX-License-Identifier: MIT
// Every writer of the file layer meeting a full disk part-way, a read-only
// file system, a failed flush or rename, in-process through a file system
// that fails on purpose; and the names a writer refuses to follow.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "common/month_history.h"
#include "testing/faulty_files.h"
#include "testing/temp_dir.h"

namespace tangloom {
namespace {

using Call = testing::FaultyFileSystem::Call;

// Another user of the BBS's group, who may write the game directory.
constexpr uid_t kOtherUser = 4321;

// Runs the real file writers against a temporary directory while chosen calls fail. A test arms
// faults in files_, then runs the writer through FailureOf, which alone puts files_ in place; a
// writer called directly uses the normal file system even while faults are armed. Each test gets a
// fresh fixture, so faults pile up only within one test, until files_ is assigned anew.
class FileFaultTest : public ::testing::Test {
 protected:
  // `sub` is joined to the path without a separator, so it must bring its own slash, as in
  // "/history". Directory order is unspecified, hence the sort before names are compared.
  std::vector<std::string> Names(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + sub)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The failure `write` raises, with the faulty file system in place.
  FileError FailureOf(const std::function<void()>& write) {
    // The scope ends on return, so the checks that follow read the disk through the normal calls.
    FileSystemScope scope(files_);
    try {
      write();
    } catch (const FileError& failure) {
      // Returned by value as a plain FileError: a NotAFileError is sliced here and loses its type.
      // A test that needs the type must catch it directly.
      return failure;
    }
    // ADD_FAILURE does not stop the test; the kNone returned next also fails the caller's
    // comparison with an expected code.
    ADD_FAILURE() << "no failure";
    return FileError(ErrorCode::kNone, "");
  }

  testing::TempDir dir_;
  testing::FaultyFileSystem files_;
};

// Each fault hits another step of a replacement: open, write, flush, rename. Whichever fails, the
// old table must survive byte for byte. The new table is 4 + 100000 + 2 = 100006 bytes, well past
// the 5000 bytes of room in the first case.
TEST_F(FileFaultTest, AReplacementCutShortLeavesTheOldFileWholeAndNoTemporary) {
  const std::string table = "10\r\n" + std::string(100000, 'x') + "\r\n";
  const struct {
    const char* what;
    Call call;
    int err;
    size_t room;
    ErrorCode code;
  } cases[] = {
      {"disk full half-way", Call::kWrite, ENOSPC, 5000, ErrorCode::kDiskFull},
      {"quota at the first byte", Call::kWrite, EDQUOT, 0, ErrorCode::kDiskFull},
      {"read-only at the open", Call::kOpen, EROFS, 0, ErrorCode::kPermissionDenied},
      {"flush fails", Call::kSync, EIO, 0, ErrorCode::kDeviceIo},
      {"rename fails", Call::kRename, EROFS, 0, ErrorCode::kPermissionDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("score.dat", "old table\r\n");
    dir_.Write("source.dat", table);
    // Drops the previous case's fault; otherwise the write fault would still strike in the open,
    // flush and rename cases.
    files_ = testing::FaultyFileSystem();
    files_.Fail(c.call, "score.dat", c.err, c.room);
    for (const auto& replace : std::vector<std::function<void()>>{
             [&] { ReplaceFile(dir_.File("score.dat"), table); },
             [&] { ReplaceFileWithCopyOf(dir_.File("score.dat"), dir_.File("source.dat")); }}) {
      const FileError failure = FailureOf(replace);
      EXPECT_EQ(failure.code(), c.code);
      // ENOSPC and EDQUOT share the code kDiskFull, so only the errno shows that the cause was
      // carried through.
      EXPECT_EQ(failure.systemError(), c.err);
      EXPECT_EQ(dir_.Read("score.dat"), "old table\r\n");
      // Comparing the whole listing catches a leftover temporary file whatever its name.
      EXPECT_EQ(Names(), (std::vector<std::string>{"score.dat", "source.dat"}));
    }
  }
}

TEST_F(FileFaultTest, AnAppendCutShortKeepsWholeLines) {
  for (const char* name : {"tangloom.log", "tangloom.err"}) {
    SCOPED_TRACE(name);
    dir_.Write(name, "first line\r\n");
    files_ = testing::FaultyFileSystem();
    files_.Fail(Call::kWrite, name, ENOSPC, 4);
    const FileError failure = FailureOf([&] {
      // Wrapped in std::string because == on two const char* would compare addresses. The turnover
      // bound of 1 << 20 is far above the 12 bytes present, so no rename takes part.
      if (std::string(name) == "tangloom.err") {
        AppendToLog(dir_.File(name), "second line\n", 1 << 20);
      } else {
        AppendToFile(dir_.File(name), "second line\r\n");
      }
    });
    EXPECT_EQ(failure.code(), ErrorCode::kDiskFull);
    // With room for 4 bytes, "seco" could reach the file before the error; none of it may remain,
    // or the next append would continue a broken line.
    EXPECT_EQ(dir_.Read(name), "first line\r\n");
  }
}

TEST_F(FileFaultTest, WritesInPlaceAndTheLockMeetAReadOnlyFileSystem) {
  dir_.Write("DOOR.SYS", "COM1:\r\n");
  files_.Fail(Call::kOpen, "DOOR.SYS", EROFS);
  files_.Fail(Call::kOpen, "tangloom.lck", EROFS);
  const FileError inPlace = FailureOf([&] { WriteInPlace(dir_.File("DOOR.SYS"), "COM2:\r\n"); });
  EXPECT_EQ(FailureWhat(inPlace), "read-only file system");
  EXPECT_EQ(dir_.Read("DOOR.SYS"), "COM1:\r\n");
  const FileError lock = FailureOf([&] { NodeLock held(dir_.path()); });
  EXPECT_EQ(GameFileLine("tglaux", lock),
            "tglaux: " + dir_.File("tangloom.lck") +
                ": read-only file system (the file system holding it is mounted read-only; "
                "remount it read-write)");
  // A full disk says so, and a used-up quota is no full disk.
  dir_.Write("tangloom.sco", "0,\"Sysop\"\r\n");
  // The two open faults stay armed, but they name other files and do not touch this one.
  files_.Fail(Call::kWrite, "tangloom.sco", ENOSPC);
  const FileError full = FailureOf([&] { ReplaceFile(dir_.File("tangloom.sco"), "100\r\n"); });
  EXPECT_EQ(StopText(full), "Disk full");
  EXPECT_EQ(FailureWhat(full), "no space left");
  EXPECT_EQ(FailureWhat(FileError(ErrorCode::kDiskFull, "x", EDQUOT)), "disk quota exceeded");
}

TEST_F(FileFaultTest, AMonthThatCannotBeKeptLeavesNoHalfTable) {
  dir_.Write("score.dat", "10\r\n" + std::string(50000, 'x') + "\r\n");
  files_.Fail(Call::kWrite, "2026-11.dat", ENOSPC, 1000);
  const FileError failure = FailureOf([&] {
    KeepMonthScores(dir_.path(), dir_.File("score.dat"), {2026, 11});
  });
  EXPECT_EQ(failure.code(), ErrorCode::kDiskFull);
  // The folder itself may stay, but neither a partial month file nor a temporary may be in it.
  EXPECT_EQ(Names("/history"), std::vector<std::string>{});
  files_ = testing::FaultyFileSystem();
  // The folder must go first, so that keeping the month has to make it again and meets the
  // kMakeDirectory fault. This remove takes a directory only when it is empty, as the check above
  // established.
  std::filesystem::remove(dir_.File("history"));
  files_.Fail(Call::kMakeDirectory, "history", EROFS);
  EXPECT_EQ(FailureOf([&] {
              KeepMonthScores(dir_.path(), dir_.File("score.dat"), {2026, 11});
            }).systemError(),
            EROFS);
  EXPECT_FALSE(dir_.Exists("history"));
}

// ---- Names a writer does not follow ----

TEST_F(FileFaultTest, WritersRefuseFifosAndAnotherUsersLinks) {
  // Giving a link to another user takes root's rights, and a link left with the running user would
  // be followed, not refused.
  if (geteuid() != 0) GTEST_SKIP() << "links of another user are planted as root";
  ASSERT_EQ(mkfifo(dir_.File("tangloom.err").c_str(), 0666), 0);
  dir_.Write("outside/victim", "precious");
  std::filesystem::create_symlink(dir_.File("outside/victim"), dir_.File("tangloom.log"));
  // lchown changes the owner of the link itself; chown would follow it and change the victim file.
  ASSERT_EQ(lchown(dir_.File("tangloom.log").c_str(), kOtherUser, kOtherUser), 0);
  std::filesystem::create_directory(dir_.File("sub"));
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"tangloom.err", "tglaux: tangloom.err is a FIFO, not a file"},
      {"tangloom.log", "tglaux: tangloom.log is a symbolic link, not a file"},
      {"sub", "tglaux: sub is a directory, not a file"},
  };
  for (const auto& c : cases) {
    try {
      AppendToFile(dir_.File(c.name), "line\n");  // never waits on the FIFO
      ADD_FAILURE() << c.name << " was written";
    } catch (const NotAFileError& refused) {
      EXPECT_EQ(GameFileLine("tglaux", refused), c.line);
    }
  }
  // Writing in place refuses the link too, since it would alter the file behind it.
  EXPECT_THROW(WriteInPlace(dir_.File("tangloom.log"), "x"), NotAFileError);
  // A replacement replaces the link itself; the file it names stays.
  ReplaceFile(dir_.File("tangloom.log"), "Log file reset\r\n");
  EXPECT_EQ(dir_.Read("outside/victim"), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.File("tangloom.log")));
  // The lock and the history folder take the place of what was planted.
  std::filesystem::create_symlink(dir_.File("outside/lock"), dir_.File("tangloom.lck"));
  ASSERT_EQ(lchown(dir_.File("tangloom.lck").c_str(), kOtherUser, kOtherUser), 0);
  { NodeLock lock(dir_.path()); }
  // The link's target never existed, so an open with O_CREAT that followed it would have created
  // the file here.
  EXPECT_FALSE(dir_.Exists("outside/lock"));
  std::filesystem::create_symlink(dir_.File("outside"), dir_.File("history"));
  ASSERT_EQ(lchown(dir_.File("history").c_str(), kOtherUser, kOtherUser), 0);
  dir_.Write("score.dat", "0\r\n");
  EXPECT_TRUE(KeepMonthScores(dir_.path(), dir_.File("score.dat"), {2026, 11}));
  EXPECT_EQ(dir_.Read("history/2026-11.dat"), "0\r\n");
  EXPECT_FALSE(dir_.Exists("outside/2026-11.dat"));
}

TEST_F(FileFaultTest, TheSysopsOwnLinksAreFollowed) {
  dir_.Write("shared/sysop.cfg", "10\r\n");
  dir_.Write("shared/tangloom.log", "old\r\n");
  std::filesystem::create_symlink(dir_.File("shared/sysop.cfg"), dir_.File("sysop.cfg"));
  std::filesystem::create_symlink(dir_.File("shared/tangloom.log"), dir_.File("tangloom.log"));
  ReplaceFile(dir_.File("sysop.cfg"), "3\r\n");
  AppendToFile(dir_.File("tangloom.log"), "new\r\n");
  EXPECT_EQ(dir_.Read("shared/sysop.cfg"), "3\r\n");
  EXPECT_EQ(dir_.Read("shared/tangloom.log"), "old\r\nnew\r\n");
  // The link surviving shows that the replacement went to the shared file and did not take the
  // link's place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("sysop.cfg")));
}

TEST_F(FileFaultTest, TheMessageLogTurnsOverOnceAtItsSize) {
  const std::string log = dir_.File("tangloom.err");
  AppendToLog(log, "1234\n", 10);
  AppendToLog(log, "5678\n", 10);
  EXPECT_EQ(dir_.Read("tangloom.err"), "1234\n5678\n");
  // The size is checked before the line is added: 5 bytes are under 10, so the second line joins
  // the first; now the file holds 10, so it becomes tangloom.err.1 and "9" starts anew.
  AppendToLog(log, "9\n", 10);
  EXPECT_EQ(dir_.Read("tangloom.err.1"), "1234\n5678\n");
  EXPECT_EQ(dir_.Read("tangloom.err"), "9\n");
}

TEST_F(FileFaultTest, FilesReadWholeAreHeldToTheirBound) {
  dir_.Write("door.cfg", std::string(101, 'x'));
  // The bound is inclusive: 101 bytes pass at 101 and fail at 100.
  EXPECT_EQ(ReadWholeFile(dir_.File("door.cfg"), 101).size(), 101u);
  try {
    ReadWholeFile(dir_.File("door.cfg"), 100);
    ADD_FAILURE() << "read past the bound";
  } catch (const FileError& failure) {
    EXPECT_EQ(GameFileLine("tangl30", failure),
              "tangl30: " + dir_.File("door.cfg") + ": longer than 100 bytes");
  }
  // A read that fails names the file.
  files_.Fail(Call::kRead, "door.cfg", EIO);
  EXPECT_EQ(FailureOf([&] { ReadWholeFile(dir_.File("door.cfg")); }).code(), ErrorCode::kDeviceIo);
  // The score table streams through the same calls.
  dir_.Write("score.dat", "1\r\n\"Ann\",\"12-20-2026\",5\r\n");
  files_.Fail(Call::kRead, "score.dat", EIO);
  EXPECT_EQ(FailureOf([&] { LastResetYear(12, dir_.File("score.dat")); }).code(),
            ErrorCode::kDeviceIo);
  // A device that never ends is cut at the bound too.
  EXPECT_THROW(ReadWholeFile("/dev/zero", 4096), FileError);
}

}  // namespace
}  // namespace tangloom
