// SPDX-License-Identifier: MIT
// What an attacker who can write the game directory, or an unlucky sysop,
// does to the real programs: a reset on a pipe nobody reads, FIFOs and
// links planted by another user, a clock set back, resets by hand within a
// month, files read whole grown past their bound, and a message file that
// fills. Each run's wall clock is pinned.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "faults/programs.h"

namespace tangloom::faults {
namespace {

// Another user of the BBS's group, who may write the game directory.
constexpr uid_t kOtherUser = 4321;

// A date of the test's own, in seconds since the epoch (UTC).
constexpr time_t kDec21Noon = 1797854400;   // 12-21-2026 12:00:00
constexpr time_t kJan1Early = 1798761610;   // 01-01-2027 00:00:10
constexpr time_t kDec31Late = 1798761590;   // 12-31-2026 23:59:50
constexpr time_t kJan1Later = 1798761660;   // 01-01-2027 00:01:00
constexpr time_t kDec21Early = 1797811220;  // 12-21-2026 00:00:20
constexpr time_t kDec20Late = 1797811190;   // 12-20-2026 23:59:50
constexpr time_t kFeb1 = 1801476000;        // 02-01-2027 10:00
constexpr time_t kFeb10 = 1802253600;       // 02-10-2027
constexpr time_t kFeb15 = 1802685600;       // 02-15-2027
constexpr time_t kFeb20 = 1803117600;       // 02-20-2027

// The day the programs live in (the tests' clock layer).
std::vector<std::string> WallClock(time_t start) {
  return {"TANGLOOM_WALL_START=" + std::to_string(start), "TZ=UTC"};
}

// The sample's table with its games played on `played`.
std::string TablePlayedOn(const std::string& played) {
  std::string table = GameDir::kScores;
  for (size_t at; (at = table.find("-2020")) != std::string::npos;) {
    table.replace(at - 5, 10, played);
  }
  return table;
}

// The game directory as it stands on `date`: the month `resetMonth` reset,
// its games played on `played`, the day's list made, no tournament check.
void OnDay(const GameDir& dir, int resetMonth, const std::string& date, const std::string& played) {
  dir.Configure(3, resetMonth, "N");
  dir.Write("tdate.dat", "\"" + date + "\"\r\n");
  dir.Write("score.dat", TablePlayedOn(played));
}

Outcome Call(const GameDir& dir, const std::string& caller, time_t when) {
  dir.Caller(caller);
  return RunDoor(dir, kQuitAtOnce, WallClock(when));
}

std::vector<std::string> Kept(const GameDir& dir) {
  std::vector<std::string> names;
  if (!dir.Exists("history")) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/history")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- 1. No output while the node lock is held ----

TEST(LockHeldQuietlyTest, AResetOnAPipeNobodyReadsHoldsNoOtherNode) {
  GameDir dir;
  OnDay(dir, 12, "12-21-2026", "12-20-2026");
  // A screen far larger than a pipe takes: the reset stops on its output.
  dir.Write("scr005.dat", std::string(512 * 1024, 'x') + "\r\n");
  Child reset(Program("/bin/sh", {"-c", "exec \"$0\" reset | sleep 60", UtilityProgram()},
                      dir.path(), WallClock(kDec21Noon)));
  // Its files are written before its screen is shown.
  for (int i = 0; i < 2000 && !Holds(dir.Read("tangloom.log"), "Log file reset on"); ++i) {
    usleep(5000);
  }
  ASSERT_EQ(dir.Read("tangloom.log"), "Log file reset on           12-21-2026\r\n");
  // Another node's call meanwhile takes the lock at once and ends normally.
  const Outcome call = Call(dir, "Cy", kDec21Noon);
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_TRUE(Holds(dir.Read("score.dat"), "\"Cy\",\"12-21-2026\",100\r\n"));
  reset.Kill();
}

// ---- 2. Nothing planted in the directory reaches outside it ----

void Plant(const std::string& path) {
  ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

TEST(PlantedNamesTest, FifosAndAnotherUsersLinksChangeNothingOutside) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user are planted as root";
  GameDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0775), 0);
  const std::string outsideLog = dir.Outside("victim.txt");
  const std::string outsideLock = dir.Outside("made-by-lock");
  const std::string outsideHistory = dir.Outside("elsewhere");
  { std::ofstream(outsideLog) << "precious\n"; }
  std::filesystem::create_directory(outsideHistory);
  const std::string game = dir.path() + "/";
  ASSERT_EQ(mkfifo((game + "tangloom.err").c_str(), 0666), 0);
  Plant(game + "tangloom.err");
  dir.Remove("tangloom.log");
  std::filesystem::create_symlink(outsideLog, game + "tangloom.log");
  Plant(game + "tangloom.log");
  std::filesystem::create_symlink(outsideLock, game + "tangloom.lck");
  Plant(game + "tangloom.lck");
  std::filesystem::create_symlink(outsideHistory, game + "history");
  Plant(game + "history");

  // A new month: the door locks, keeps the month, appends its log line.
  OnDay(dir, 11, "12-21-2026", "11-20-2026");
  const Outcome call = Call(dir, "Cy", kDec21Noon);
  EXPECT_EQ(call.status, 0) << call.err;
  // The line the log could not take is told to the BBS's log (standard
  // error, a pipe here), the FIFO in the message file's place refused.
  EXPECT_TRUE(Holds(call.err, "tangl30: tangloom.log is a symbolic link, not a file\n"))
      << call.err;
  EXPECT_TRUE(Holds(dir.Read("score.dat"), "\"Cy\",\"12-21-2026\",100\r\n"));
  EXPECT_TRUE(std::filesystem::is_regular_file(game + "tangloom.lck"));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(game + "history")));
  EXPECT_EQ(Kept(dir), std::vector<std::string>{"2026-11.dat"});

  // The utility's reset replaces the log: the link goes, its file stays.
  const Outcome reset = RunUtility(dir, "reset", WallClock(kDec21Noon));
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(game + "tangloom.log")));
  EXPECT_EQ(dir.Read("tangloom.log"), "Log file reset on           12-21-2026\r\n");

  EXPECT_EQ(dir.Read("../victim.txt"), "precious\n");
  EXPECT_FALSE(std::filesystem::exists(outsideLock));
  EXPECT_TRUE(std::filesystem::is_empty(outsideHistory));
  EXPECT_TRUE(std::filesystem::is_fifo(game + "tangloom.err"));
}

// ---- 3 and 5. A clock set back ----

TEST(ClockSetBackTest, AcrossTheYearsEndOneResetAndNothingLost) {
  GameDir dir;
  OnDay(dir, 12, "12-21-2026", "12-20-2026");
  ASSERT_EQ(Call(dir, "Cy", kJan1Early).status, 0);  // the month's reset
  ASSERT_TRUE(Holds(dir.Read("sysop.cfg"), "\r\n1\r\nN\r\n"));
  // The clock is set back to the last seconds of December, then on again.
  const Outcome back = Call(dir, "Dee", kDec31Late);
  EXPECT_EQ(back.status, 0) << back.err;
  const Outcome on = Call(dir, "Eve", kJan1Later);
  EXPECT_EQ(on.status, 0) << on.err;

  EXPECT_EQ(Kept(dir), std::vector<std::string>{"2026-12.dat"});
  const std::string scores = dir.Read("score.dat");
  EXPECT_TRUE(Holds(scores, "\"Cy\",\"01-01-2027\",100\r\n")) << scores;
  EXPECT_TRUE(Holds(scores, "\"Dee\",\"12-31-2026\",100\r\n")) << scores;
  EXPECT_TRUE(Holds(scores, "\"Eve\",\"01-01-2027\",100\r\n")) << scores;
  EXPECT_TRUE(Holds(dir.Read("sysop.cfg"), "\r\n1\r\nN\r\n"));
}

TEST(ClockSetBackTest, OverMidnightNoSecondGame) {
  GameDir dir;
  OnDay(dir, 12, "12-21-2026", "12-20-2026");
  ASSERT_EQ(Call(dir, "Cy", kDec21Early).status, 0);
  const std::string log = dir.Read("tangloom.log");
  const std::string scores = dir.Read("score.dat");
  const Outcome again = Call(dir, "Cy", kDec20Late);
  EXPECT_EQ(again.status, 0) << again.err;
  // The short goodbye: no entry line, no game, the record as it was.
  EXPECT_EQ(dir.Read("tangloom.log"), log);
  EXPECT_EQ(dir.Read("score.dat"), scores);
}

// ---- 4. Three resets in one month ----

TEST(ResetsInOneMonthTest, EachKeepsItsOwnTable) {
  GameDir dir;
  OnDay(dir, 1, "02-01-2027", "01-20-2027");
  ASSERT_EQ(Call(dir, "Cy", kFeb1).status, 0);  // the game's reset on the 1st
  ASSERT_EQ(RunUtility(dir, "reset", WallClock(kFeb10)).status, 0);
  dir.Write("tdate.dat", "\"02-15-2027\"\r\n");
  ASSERT_EQ(Call(dir, "Dee", kFeb15).status, 0);
  ASSERT_EQ(RunUtility(dir, "reset", WallClock(kFeb20)).status, 0);

  EXPECT_EQ(Kept(dir), (std::vector<std::string>{"2027-01.2.dat", "2027-01.3.dat", "2027-01.dat"}));
  EXPECT_EQ(dir.Read("history/2027-01.dat"), TablePlayedOn("01-20-2027"));
  EXPECT_TRUE(Holds(dir.Read("history/2027-01.2.dat"), "\"Cy\",\"02-01-2027\",100\r\n"));
  EXPECT_TRUE(Holds(dir.Read("history/2027-01.3.dat"), "\"Dee\",\"02-15-2027\",100\r\n"));
}

// ---- 6. Files read whole are bounded ----

TEST(WholeFileBoundTest, ConfigurationsAndScreensPastAMegabyteAreNamed) {
  const struct {
    const char* file;
    int status;
    const char* line;
  } cases[] = {
      {"door.cfg", 1, "door.cfg: longer than 1048576 bytes"},
      {"sysop.cfg", 1, "tangl30: sysop.cfg: longer than 1048576 bytes\n"},
      {"scr001.dat", 1, "scr001.dat: longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    GameDir dir;
    OnDay(dir, 12, "12-21-2026", "12-20-2026");
    dir.Write(c.file, dir.Read(c.file) + std::string(1 << 20, ' '));
    dir.Caller("Cy");
    // The error trap's pause passes at once.
    std::vector<std::string> env = WallClock(kDec21Noon);
    env.push_back("TANGLOOM_SKIP_SLEEPS=1");
    const Outcome call = RunDoor(dir, kQuitAtOnce, env);
    EXPECT_EQ(call.status, c.status);
    EXPECT_TRUE(Holds(call.err, c.line)) << call.err;
  }
}

// ---- 7 and the messages rule: the message file ----

// A call whose log is a FIFO: one message for the sysop, the game played.
Outcome CallWithAMessage(const GameDir& dir, const std::string& caller) {
  if (!dir.Exists("tangloom.log")) {
    EXPECT_EQ(mkfifo((dir.path() + "/tangloom.log").c_str(), 0666), 0);
  }
  return Call(dir, caller, kDec21Noon);
}

constexpr const char* kFifoLine = "tangl30: tangloom.log is a FIFO, not a file\n";

TEST(MessageFileTest, TurnsOverPastAMegabyte) {
  GameDir dir;
  OnDay(dir, 12, "12-21-2026", "12-20-2026");
  const std::string old = std::string(1 << 20, 'o') + "\n";
  dir.Write("tangloom.err", old);
  dir.Remove("tangloom.log");
  const Outcome call = CallWithAMessage(dir, "Cy");
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_EQ(dir.Read("tangloom.err.1"), old);
  EXPECT_EQ(dir.Read("tangloom.err"), kFifoLine);
  // Below the size, lines are added.
  EXPECT_EQ(CallWithAMessage(dir, "Dee").status, 0);
  EXPECT_EQ(dir.Read("tangloom.err"), std::string(kFifoLine) + kFifoLine);
  EXPECT_EQ(dir.Read("tangloom.err.1"), old);
}

// ENiGMA's socket mode: the caller on a socket, standard error a pty that
// nothing reads. The message is kept in the game directory, and the pty
// gets nothing that could fill it.
TEST(MessageFileTest, KeptWhenStandardErrorIsATerminalNobodyReads) {
  GameDir dir;
  OnDay(dir, 12, "12-21-2026", "12-20-2026");
  dir.Remove("tangloom.log");
  ASSERT_EQ(mkfifo((dir.path() + "/tangloom.log").c_str(), 0666), 0);
  dir.Caller("Cy");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  tangloom::testing::ChildSetup setup;
  setup.argv = {DoorProgram(), "--line", "fd:3", "--console", "none", "door.cfg"};
  setup.directory = dir.path();
  setup.env = WallClock(kDec21Noon);
  setup.fds = {{2, slave}, {3, line[1]}};
  setup.group = tangloom::testing::ProcessGroup::kOwn;
  tangloom::testing::Child door(setup);
  close(slave);
  close(line[1]);
  ASSERT_EQ(write(line[0], kQuitAtOnce, strlen(kQuitAtOnce)),
            static_cast<ssize_t>(strlen(kQuitAtOnce)));
  // The caller reads until the door hangs up.
  char buffer[65536];
  while (read(line[0], buffer, sizeof buffer) > 0) {
  }
  EXPECT_EQ(door.Wait(30), 0);
  EXPECT_EQ(dir.Read("tangloom.err"), kFifoLine);
  fcntl(master, F_SETFL, O_NONBLOCK);
  EXPECT_LT(read(master, buffer, sizeof buffer), 0);  // nothing was written there
  close(master);
  close(line[0]);
}

// ---- 6. A console stopped before the door starts ----

TEST(StoppedConsoleTest, AConsoleThatTakesNoOutputFromTheStartHoldsNoStart) {
  GameDir dir;
  OnDay(dir, 12, "12-21-2026", "12-20-2026");
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);  // stopped before the door opens it
  std::vector<std::string> env = WallClock(kDec21Noon);
  env.push_back("TERM=xterm");
  const Outcome call =
      Child(Program(DoorProgram(), {"--line", "stdio", "--console", name, "door.cfg"}, dir.path(),
                    env, kQuitAtOnce))
          .Finish(20);
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_TRUE(Holds(call.err, std::string("no local console (") + name + " takes no output)"))
      << call.err;
  EXPECT_TRUE(Holds(dir.Read("score.dat"), "\"Cy\",\"12-21-2026\",100\r\n"));
  close(slave);
  close(master);
}

}  // namespace
}  // namespace tangloom::faults
