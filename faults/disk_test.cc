// SPDX-License-Identifier: MIT
// A full disk and a read-only game directory at each write the programs make:
// the program stops with the failure's text, the file being written is left
// whole, and once the sysop has made room the next run does what the failed
// one did not.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "faults/data_files.h"
#include "faults/programs.h"

namespace tangloom::faults {
namespace {

// How each fault shows: the layer's operation and errno, and the text the
// game and the utility stop with.
struct Kind {
  const char* name;
  const char* op;  // a full disk lets the open through and fails a write half-way
  const char* err;
  const char* text;
};
constexpr Kind kDiskFull{"disk full", "short", "ENOSPC", "Disk full"};
constexpr Kind kReadOnly{"read-only", "open", "EROFS", "Permission denied"};

std::string Fault(const Kind& kind, const std::string& file) {
  return std::string(kind.op) + ":" + file + ":" + kind.err;
}

std::vector<std::string> Env(const GameDir& dir, const std::string& faults) {
  return FaultEnv(faults, dir.Outside("faults.log"));
}

// The failures the layer made, one "OP PATH" line each.
std::string FaultLog(const GameDir& dir) {
  return tangloom::testing::ReadFileIfThere(dir.Outside("faults.log")).value_or("");
}

void ExpectNothingLeft(const GameDir& dir) {
  EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
  EXPECT_EQ(CheckDataFiles(dir), std::vector<std::string>{});
}

std::string Nobodies(const std::string& date) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "\"Nobody\",\"" + date + "\",0\r\n";
  return text;
}

// ---- The door's game files ----

struct GameWrite {
  const char* what;
  const char* file;                             // the write that fails
  std::function<void(const GameDir&)> prepare;  // makes the call reach it
  const char* nextCaller;  // a caller enrolled by the failed call may not play again today
  std::function<void(const GameDir&)> after;  // what the next call, with room, leaves
};

std::vector<GameWrite> GameWrites() {
  const auto newMonth = [](const GameDir& d) { d.Configure(3, OtherMonth(), "N"); };
  const auto resetDone = [](const GameDir& d) {
    // The reset left undone is made by the next call, last month's best kept.
    EXPECT_EQ(d.Read("sysop.cfg"), Crlf("3\n5\n100\n" + std::to_string(ThisMonth()) +
                                        "\nN\nbullcol.ans\nbullmono.txt\n"));
    EXPECT_EQ(d.Read("tangloom.mon"), GameDir::kLeader);
    EXPECT_EQ(d.Read("tangloom.sco"), "100,\"Sysop\"\r\n");
    EXPECT_EQ(d.Read("score.dat"), "11\r\n\"Cy\",\"" + Today() + "\",100\r\n" + Nobodies(Today()));
  };
  const auto holds = [](const std::string& record) {
    return [record](const GameDir& d) {
      EXPECT_NE(d.Read("score.dat").find(record + "\r\n"), std::string::npos) << record;
    };
  };
  const std::string today = "\"" + Today() + "\"";
  return {
      {"enrolment", "score.dat", [](const GameDir&) {}, "Cy", holds("\"Cy\"," + today + ",100")},
      // Bob's game was not stored, so he may play again today.
      {"end of the game", "score.dat", [](const GameDir& d) { d.Caller("Bob"); }, "Bob",
       holds("\"Bob\"," + today + ",410")},
      {"new leader", "tangloom.sco",
       [](const GameDir& d) {
         d.Caller("Bob");
         d.Write("tangloom.sco", "300,\"Ann\"\r\n");
       },
       "Dee", holds("\"Bob\"," + today + ",410")},
      {"monthly reset", "sysop.cfg", newMonth, "Cy", resetDone},
      {"monthly reset", "tangloom.mon", newMonth, "Cy", resetDone},
      {"monthly reset", "tangloom.sco", newMonth, "Cy", resetDone},
      {"monthly reset", "score.dat", newMonth, "Cy", resetDone},
      {"daily list check", "tdate.dat",
       [](const GameDir& d) {
         d.Configure(3, ThisMonth(), "n");
         d.Write("tdate.dat", "\"01-01-90\"\r\n");
       },
       "Dee",
       [](const GameDir& d) {
         EXPECT_EQ(d.Read("tdate.dat"), "\"" + Today() + "\"\r\n");
         EXPECT_TRUE(d.Exists("tourny.txt"));
       }},
      {"entry line", "tangloom.log", [](const GameDir&) {}, "Dee",
       [](const GameDir& d) {
         EXPECT_EQ(d.Read("tangloom.log").substr(0, std::string(GameDir::kLog).size() + 3),
                   std::string(GameDir::kLog) + "Dee");
       }},
  };
}

TEST(DiskFaultTest, GameWritesStopTheCallAndLeaveTheFileWhole) {
  for (const Kind& kind : {kDiskFull, kReadOnly}) {
    for (const GameWrite& write : GameWrites()) {
      SCOPED_TRACE(std::string(kind.name) + " at " + write.what + ", " + write.file);
      GameDir dir;
      write.prepare(dir);
      const std::string before = dir.Read(write.file);
      const std::string config = dir.Read("sysop.cfg");
      const std::string dropFile = dir.Read("DOOR.SYS");

      const Outcome call = RunDoor(dir, kQuitAtOnce, Env(dir, Fault(kind, write.file)));
      EXPECT_EQ(call.status, 1);
      EXPECT_EQ(call.err, StopLines("tangl30", kind.text, write.file));
      EXPECT_NE(FaultLog(dir), "");
      EXPECT_EQ(dir.Read(write.file), before);
      // A reset cut short is not taken for done.
      EXPECT_EQ(dir.Read("sysop.cfg"), config);
      // A game file failure writes nothing back and logs nothing.
      EXPECT_EQ(dir.Read("DOOR.SYS"), dropFile);
      EXPECT_FALSE(dir.Exists("JAMBLN.ERR"));
      ExpectNothingLeft(dir);

      dir.Caller(write.nextCaller);
      const Outcome next = RunDoor(dir, kQuitAtOnce);
      EXPECT_EQ(next.status, 0) << next.err;
      write.after(dir);
      ExpectNothingLeft(dir);
    }
  }
}

// Every write of every program meets a directory it cannot change.
TEST(DiskFaultTest, ReadOnlyGameDirectoryChangesNothing) {
  GameDir dir;
  const std::map<std::string, std::string> before = {{"score.dat", dir.Read("score.dat")},
                                                     {"tangloom.log", dir.Read("tangloom.log")},
                                                     {"sysop.cfg", dir.Read("sysop.cfg")},
                                                     {"DOOR.SYS", dir.Read("DOOR.SYS")}};
  const std::string everything = "open:*:EROFS;rename:*:EROFS;unlink:*:EROFS";
  const Outcome call = RunDoor(dir, kQuitAtOnce, Env(dir, everything));
  EXPECT_EQ(call.status, 1);
  EXPECT_EQ(call.err, StopLines("tangl30", "Permission denied", "tangloom.lck"));
  for (const auto& [mode, file] :
       {std::pair{"reset", "tangloom.lck"}, std::pair{"tourny", "tourny.txt"},
        std::pair{"bull", "bullcol.ans"}}) {
    const Outcome run = RunUtility(dir, mode, Env(dir, everything));
    EXPECT_EQ(run.status, 1) << mode;
    EXPECT_EQ(run.err, StopLines("tglaux", "Permission denied", file)) << mode;
  }
  for (const auto& [name, bytes] : before) EXPECT_EQ(dir.Read(name), bytes) << name;
  EXPECT_FALSE(dir.Exists("tourny.txt"));
  EXPECT_FALSE(dir.Exists("highbull.dat"));
  ExpectNothingLeft(dir);
}

// ---- The utility's files ----

// The files a mode writes, in the order it writes them.
struct UtilityMode {
  const char* mode;
  std::vector<const char*> files;
};

TEST(DiskFaultTest, UtilityWritesStopTheRunAndLeaveTheFileWhole) {
  const std::vector<UtilityMode> modes = {
      {"reset",
       {"tdate.dat", "tangloom.sco", "tangloom.mon", "score.dat", "tangloom.log", "sysop.cfg"}},
      {"tourny", {"tourny.txt"}},
      {"bull", {"bullcol.ans", "highbull.dat", "bullmono.txt"}},
  };
  for (const Kind& kind : {kDiskFull, kReadOnly}) {
    for (const UtilityMode& mode : modes) {
      for (size_t failing = 0; failing < mode.files.size(); ++failing) {
        SCOPED_TRACE(std::string(kind.name) + ", tglaux " + mode.mode + " at " +
                     mode.files[failing]);
        GameDir dir;
        dir.Configure(3, OtherMonth(), "N");  // so that the reset changes it
        dir.Write("tourny.txt", "\"OLD\",\"LIST\"\r\n\"OLD\",\"LIST\"\r\n\"OLD\",\"LIST\"\r\n");
        for (const char* bulletin : {"bullcol.ans", "highbull.dat", "bullmono.txt"}) {
          if (mode.mode == std::string("bull")) {
            dir.Write(bulletin, std::string("old ") + bulletin + "\r\n");
          }
        }
        std::map<std::string, std::string> before;
        for (const char* file : mode.files) before[file] = dir.Read(file);

        const Outcome run = RunUtility(dir, mode.mode, Env(dir, Fault(kind, mode.files[failing])));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, StopLines("tglaux", kind.text, mode.files[failing]));
        EXPECT_NE(FaultLog(dir), "");
        // Written before the failure, whole at it, untouched after it.
        for (size_t i = 0; i < mode.files.size(); ++i) {
          const std::string now = dir.Read(mode.files[i]);
          if (i < failing) {
            EXPECT_NE(now, before[mode.files[i]]) << mode.files[i];
          } else {
            EXPECT_EQ(now, before[mode.files[i]]) << mode.files[i];
          }
        }
        EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});

        const Outcome next = RunUtility(dir, mode.mode);
        EXPECT_EQ(next.status, 0) << next.err;
        for (const char* file : mode.files) EXPECT_NE(dir.Read(file), before[file]) << file;
        ExpectNothingLeft(dir);
      }
    }
  }
}

// ---- The real thing: file systems that are full or read-only ----

// Entry lines making up `size` bytes (at least two lines' worth), so that
// the next line needs a new page of the file system.
std::string LogOfSize(size_t size) {
  const std::string tail = " entered the game at 10:00:00 on 12-20-2020\r\n";
  std::string log;
  while (log.size() + 2 * (3 + tail.size()) <= size) log += "Ann" + tail;
  return log + std::string(size - log.size() - tail.size(), 'A') + tail;
}

TEST(DiskFaultTest, FullFileSystemUnderTheGameDirectory) {
  GameDir dir;
  // Full but for a few bytes of the log's last page.
  dir.Write("tangloom.log", LogOfSize(4096 - 20));
  const std::optional<std::string> problems = InChild(
      [&]() -> std::string {
        const std::string disk = dir.Outside("disk");
        std::filesystem::create_directory(disk);
        if (mount("tangloom-faults", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
          return "cannot mount a tmpfs: " + std::string(strerror(errno));
        }
        std::filesystem::copy(dir.path(), disk, std::filesystem::copy_options::recursive);
        if (mount(disk.c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
          return "cannot bind the tmpfs: " + std::string(strerror(errno));
        }
        const std::string scores = dir.Read("score.dat");
        const std::string log = dir.Read("tangloom.log");
        std::string found;
        auto expect = [&](bool ok, const std::string& what) {
          if (!ok) found += what + "\n";
        };

        FillFileSystem(dir.path() + "/filler");
        const Outcome cy = RunDoor(dir, kQuitAtOnce);  // enrolment meets the full disk
        expect(cy.status == 1 && cy.err == StopLines("tangl30", "Disk full", "score.dat"),
               "Cy's call: " + cy.err);
        expect(dir.Read("score.dat") == scores, "score.dat changed");
        const Outcome bull = RunUtility(dir, "bull");
        expect(bull.status == 1 && bull.err == StopLines("tglaux", "Disk full", "bullcol.ans"),
               "tglaux bull: " + bull.err);
        expect(!dir.Exists("bullcol.ans"), "a bulletin was left");
        dir.Caller("Bob");  // no enrolment: the entry line is the first write
        const Outcome bob = RunDoor(dir, kQuitAtOnce);
        expect(bob.status == 1 && bob.err == StopLines("tangl30", "Disk full", "tangloom.log"),
               "Bob's call: " + bob.err);
        expect(dir.Read("tangloom.log") == log, "the entry line that did not fit is still there");

        std::filesystem::remove(dir.path() + "/filler");
        const Outcome again = RunDoor(dir, kQuitAtOnce);
        expect(again.status == 0, "Bob's call with room: " + again.err);
        for (const std::string& problem : CheckDataFiles(dir)) found += problem + "\n";
        for (const std::string& left : dir.Leftovers()) found += "left behind: " + left + "\n";
        return found;
      },
      true);
  if (!problems) GTEST_SKIP() << "this system gives the tests no mount namespace";
  EXPECT_EQ(*problems, "");
}

TEST(DiskFaultTest, ReadOnlyMountUnderTheGameDirectory) {
  GameDir dir;
  const std::optional<std::string> problems = InChild(
      [&]() -> std::string {
        if (mount(dir.path().c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                  nullptr) != 0) {
          return "cannot mount read-only: " + std::string(strerror(errno));
        }
        std::string found;
        // The door checks before its first change and names the directory.
        const Outcome call = RunDoor(dir, kQuitAtOnce);
        if (call.status != 1 ||
            call.err != StopLines("tangl30", "Permission denied",
                                  std::filesystem::canonical(dir.path()).string()))
          found += "door: " + call.err + "\n";
        for (const auto& [mode, file] :
             {std::pair{"reset", "tangloom.lck"}, std::pair{"bull", "bullcol.ans"}}) {
          const Outcome run = RunUtility(dir, mode);
          if (run.status != 1 || run.err != StopLines("tglaux", "Permission denied", file)) {
            found += std::string("tglaux ") + mode + ": " + run.err + "\n";
          }
        }
        return found;
      },
      true);
  if (!problems) GTEST_SKIP() << "this system gives the tests no mount namespace";
  EXPECT_EQ(*problems, "");
  EXPECT_EQ(dir.Read("score.dat"), GameDir::kScores);
  EXPECT_EQ(dir.Read("tangloom.log"), GameDir::kLog);
  EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tangloom::faults
