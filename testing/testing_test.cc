// SPDX-License-Identifier: MIT
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "testing/child.h"
#include "testing/clock.h"
#include "testing/game_dir.h"
#include "testing/temp_dir.h"

namespace tangloom::testing {
namespace {

// Tries the test helpers themselves on the real system: temporary and game directories, child
// processes, and the clocks given to programs or called in the test. The directory tests keep
// their object in an inner scope where its removal matters, and check the path after the
// destructor has run. The child tests fill a ChildSetup and run real shells and utilities from it
// with a time limit. The clock layer is reached the same way, through environment entries that
// ClockEnv makes for the child.
TEST(TempWorkDir, IsTheCurrentDirectoryAndGoesAway) {
  std::string before = std::filesystem::current_path();
  std::string path;
  {
    TempWorkDir dir;
    path = dir.path();
    EXPECT_EQ(std::filesystem::current_path(), path);
    dir.Write("SCORE.DAT", "a\r\nb");
    EXPECT_TRUE(dir.Exists("SCORE.DAT"));
    // Names differ by case, so this needs a file system that tells them apart.
    EXPECT_FALSE(dir.Exists("score.dat"));
    EXPECT_EQ(dir.Read("SCORE.DAT"), "a\r\nb");
    // The relative name lands in the temporary directory because that is now the current one. The
    // file put in it makes the removal deal with a tree.
    std::filesystem::create_directory("sub");
    dir.Write("sub/x", "1");
  }
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempDir, LeavesTheCurrentDirectoryAndWritesIntoNewFolders) {
  const std::string before = std::filesystem::current_path();
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    // Unlike TempWorkDir, a plain TempDir must not move the process.
    EXPECT_EQ(std::filesystem::current_path(), before);
    dir.Write("node1/DOOR.SYS", "COM1:\r\n");
    EXPECT_EQ(ReadFile(dir.File("node1/DOOR.SYS")), "COM1:\r\n");
    EXPECT_THROW(dir.Read("missing"), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SampleGame, CopiesTheSampleAndNamesTheCaller) {
  SampleGame game;
  const std::string sample = ReadFile(SampleDir() + "/DOOR.SYS");
  EXPECT_EQ(game.Read("DOOR.SYS"), sample);
  game.Caller("Ann Other");
  std::vector<std::string> lines = Lines(sample);
  lines.at(9) = "Ann Other";
  // Rebuilding the file from its lines matches byte for byte only while the sample has CR LF at
  // the end of every line.
  EXPECT_EQ(game.Read("DOOR.SYS"), WithCrlf(lines));

  EXPECT_EQ(game.RemoteNode("node2", "Bob"), "node2/door.cfg");
  lines.at(0) = "COM1:";
  lines.at(9) = "Bob";
  EXPECT_EQ(game.Read("node2/DOOR.SYS"), WithCrlf(lines));
  EXPECT_EQ(Lines(game.Read("node2/door.cfg")).at(0), "node2/DOOR.SYS");
}

TEST(GameDir, HoldsTheGameBesideWhatIsNotTheGames) {
  std::string root;
  {
    GameDir dir("game");
    // An empty name gives the temporary directory with a slash at its end, hence root + "game"
    // below.
    root = dir.Outside("");
    EXPECT_EQ(dir.path(), root + "game");
    EXPECT_EQ(dir.File("score.dat"), root + "game/score.dat");
    dir.Configure(3, 11, "n", 250);
    EXPECT_EQ(dir.Read("sysop.cfg"), "3\r\n5\r\n250\r\n11\r\nn\r\nbullcol.ans\r\nbullmono.txt\r\n");
    dir.Remove("sysop.cfg");
    EXPECT_EQ(dir.ReadIfThere("sysop.cfg"), std::nullopt);
    EXPECT_THROW(dir.Read("sysop.cfg"), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(GameDir, LeftoversAreWhatNeitherTheInstallationNorTheDataFilesAre) {
  GameDir dir;
  for (const char* name : {"score.dat", "WORD12.TXT", "README", "tangloom.err.1",
                           "history/2026-11.dat", "history/2026-11.2.dat"}) {
    dir.Write(name, "x");
  }
  EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
  // Each of these just misses a known name: the first two carry an extra ".tmp", and WORDS.TXT has
  // no number.
  for (const char* name : {".score.dat.tmp", "history/2026-11.dat.tmp", "WORDS.TXT"}) {
    dir.Write(name, "x");
  }
  std::vector<std::string> left = dir.Leftovers();
  // Directory order is unspecified, so the names are sorted; in byte order "." comes before "W"
  // and "W" before "h".
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{".score.dat.tmp", "WORDS.TXT", "history/2026-11.dat.tmp"}));
}

TEST(Child, RunsInItsDirectoryWithInputEnvironmentAndCapturedOutput) {
  TempDir dir;
  // Set in the test's own environment, so that the output shows the setup's entry winning over an
  // inherited one.
  setenv("TANGLOOM_CHILD_TEST", "inherited", 1);
  ChildSetup setup;
  // The shell echoes one field for each part of the setup: the line read from its input, the
  // variable, the name it was started under and its directory. The exit status and the error text
  // are checked apart.
  setup.argv = {"/bin/sh", "-c",
                "read line; echo \"$line|$TANGLOOM_CHILD_TEST|$0|$(pwd)\"; echo oops >&2; exit 3"};
  setup.name = "named";
  setup.directory = dir.path();
  setup.env = {"TANGLOOM_CHILD_TEST=own"};
  setup.input = "typed\n";
  const ChildRun run = RunChild(setup, 10);
  // Later children would inherit it otherwise.
  unsetenv("TANGLOOM_CHILD_TEST");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "typed|own|named|" + dir.path() + "\n");
  EXPECT_EQ(run.err, "oops\n");
}

// Gone, or a zombie its new parent has still to reap.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The state letter follows the command name, which stands in parentheses and may contain some
  // itself, so the last ")" is sought. In "42 (sleep) Z 1" it is at index 9 and the state at 11.
  // No text means the process has no entry any more.
  return text.empty() || text.substr(text.rfind(')') + 2, 1) == "Z";
}

TEST(Child, WaitIsBoundedAndAKillTakesTheGroup) {
  TempDir dir;
  ChildSetup setup;
  // The grandchild would outlive its parent but for the group's kill.
  setup.argv = {"/bin/sh", "-c",
                "sleep 60 & echo $! > grandchild.tmp; mv grandchild.tmp grandchild; wait"};
  setup.directory = dir.path();
  setup.group = ProcessGroup::kOwn;
  Child child(setup);
  EXPECT_EQ(child.Wait(0.05), std::nullopt);
  // Polls for about five seconds at most, as the shell needs a moment to start the grandchild.
  for (int i = 0; i < 5000 && !dir.Exists("grandchild"); ++i) usleep(1000);
  const pid_t grandchild = std::stoi(dir.Read("grandchild"));
  EXPECT_TRUE(child.running());
  EXPECT_FALSE(Ended(grandchild));
  // A death by signal is given as 128 plus its number, here 137, while exitCode stays -1 because
  // the child did not exit by itself.
  EXPECT_EQ(child.Kill(), 128 + SIGKILL);
  EXPECT_EQ(child.exitCode(), -1);
  // The grandchild is not the test's own child and cannot be waited for, so its end is polled as
  // well.
  for (int i = 0; i < 5000 && !Ended(grandchild); ++i) usleep(1000);
  EXPECT_TRUE(Ended(grandchild));
}

TEST(Child, RunChildFailsTheTestInsteadOfHanging) {
  ChildSetup setup;
  setup.argv = {"/bin/sleep", "60"};
  ChildRun run;
  // Passes only if the statement raises one nonfatal failure with this text. run is declared
  // outside so that its status can be checked afterwards.
  EXPECT_NONFATAL_FAILURE(run = RunChild(setup, 0.05), "did not end within");
  EXPECT_EQ(run.status, -1);
}

TEST(Child, FinishKillsOneLeftWaitingAndSaysSo) {
  ChildSetup setup;
  // exec puts sleep in the shell's place, so one process holds the output and is killed. The line
  // echoed first shows that output from before the kill is kept, with the note added after it.
  setup.argv = {"/bin/sh", "-c", "echo started >&2; exec sleep 60"};
  setup.capture = true;
  const ChildRun run = Child(setup).Finish(0.5);
  EXPECT_FALSE(run.inTime);
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.err, "started\n\n[killed: did not end in time]");
}

TEST(Child, ForkRunsAPieceOfTheTest) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The function's result becomes the exit status: 7 if the byte was written, 1 if not. The byte
  // comes back through the pipe, which the fork shares with the test.
  Child child = Child::Fork([&] { return write(pipeEnds[1], "x", 1) == 1 ? 7 : 1; });
  EXPECT_EQ(child.Wait(10), 7);
  char c = 0;
  EXPECT_EQ(read(pipeEnds[0], &c, 1), 1);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  // An exception must end the forked child with 125, not carry on into the test's code there.
  EXPECT_EQ(Child::Fork([]() -> int { throw std::runtime_error("x"); }).Wait(10), 125);
}

// The clock layer gives a program the day its test chose, whatever the day
// the test runs on.
struct PinnedCase {
  const char* name;
  std::optional<ClockSettings> clock;  // none: the test says nothing of it
  // Handed to the child as it is, or through ClockEnv when the case has a clock.
  std::vector<std::string> env;
  const char* shown;  // what `date` prints, to the minute
};

TEST(ClockLayer, ProgramsLiveOnTheChosenDay) {
  TempDir dir;
  // The file that stepPath names exists before any child runs.
  dir.Write("stepped", "");
  ClockSettings leapDay;
  leapDay.wallStart = 1835481570;  // 2028-02-29 23:59:30 UTC
  ClockSettings dayBack;
  // 24 * 60 * 60 seconds back turns 12-15 into 12-14 at the same time of day.
  dayBack.stepSeconds = -86400;
  dayBack.stepPath = dir.File("stepped");
  // XST5 is a zone five hours behind UTC, so the default 10:00 shows as 05:00.
  const std::vector<PinnedCase> cases = {
      {"by default", std::nullopt, {}, "2026-12-15 10:00"},
      {"a day of its own", leapDay, {}, "2028-02-29 23:59"},
      {"set back a day", dayBack, {}, "2026-12-14 10:00"},
      {"in a zone of its own", std::nullopt, {"TZ=XST5"}, "2026-12-15 05:00"},
  };
  for (const PinnedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChildSetup setup;
    // Seconds are left out, as the child takes time to start; the leap day's clock has 30 of them
    // left before its minute, and its day, turns.
    setup.argv = {"/bin/date", "+%F %H:%M"};
    setup.env = c.clock ? ClockEnv(*c.clock, c.env) : c.env;
    const ChildRun run = RunChild(setup, 10);
    EXPECT_EQ(run.out, std::string(c.shown) + "\n");
  }
}

TEST(ClockLayer, SkippedSleepsPassAtOnce) {
  ClockSettings clock;
  clock.skipSleeps = true;
  ChildSetup setup;
  setup.argv = {"/bin/sleep", "3600"};
  setup.env = ClockEnv(clock);
  // The limit is 10 seconds against an hour's sleep, and status 0 means that sleep ended by itself
  // and was not killed.
  EXPECT_EQ(RunChild(setup, 10).status, 0);
}

TEST(SteppingClock, MovesOnAtEveryReading) {
  // The first reading is the start itself. The second is 23:59:59.5 plus 0.75, so it carries
  // through minute, hour, day and year and leaves a fraction of 0.25.
  auto clock = SteppingClock(ClockReading::At(2024, 12, 31, 23, 59, 59, 0.5), 0.75);
  EXPECT_EQ(clock().TimeText(), "23:59:59");
  const ClockReading next = clock();
  EXPECT_EQ(next.DateText() + " " + next.TimeText(), "01-01-2025 00:00:00");
  EXPECT_DOUBLE_EQ(next.fraction, 0.25);
}

}  // namespace
}  // namespace tangloom::testing
