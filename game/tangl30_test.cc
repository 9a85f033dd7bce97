// SPDX-License-Identifier: MIT
// The built door program, run on a copy of the sample installation with the
// caller on standard input and output and the built utility as its child.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/fakes.h"
#include "testing/child.h"
#include "testing/game_dir.h"

namespace tangloom::game::testing {
namespace {

using tangloom::testing::Crlf;

using Outcome = tangloom::testing::ChildRun;

// Runs tangl30 with `args` in `directory`, the caller typing `keys` at once
// and staying on the line until the program ends.
Outcome RunDoor(const std::vector<std::string>& args, const std::string& keys,
                const std::string& directory) {
  // This directory goes first in PATH, so a lookup by name finds the freshly built tglaux before
  // one in /usr/bin or /bin.
  const std::string utilityDir =
      std::filesystem::path(tangloom::testing::ProgramPath("tglaux")).parent_path().string();
  tangloom::testing::ChildSetup setup;
  setup.argv = {tangloom::testing::ProgramPath("tangl30")};
  // The options follow the program's own name, since main skips argv[0] before it parses.
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  setup.directory = directory;
  setup.env = {"PATH=" + utilityDir + ":/usr/bin:/bin"};
  setup.input = keys;
  return tangloom::testing::RunChild(setup);
}

// GoogleTest builds a new fixture for each test, so a test may overwrite or delete files in dir
// without disturbing the next one.
class DoorProgramTest : public ::testing::Test {
 protected:
  // DOOR.SYS is read before the door runs. Tests compare against this copy to tell whether the
  // call wrote the file back.
  DoorProgramTest() { doorSys = dir.Read("DOOR.SYS"); }

  // With "none" given, ConsoleChoice never looks for a terminal, so the result doesn't depend on
  // where the tests are started. The keys are all supplied up front, so their order must match the
  // order of the prompts.
  Outcome Call(const std::string& keys) {
    return RunDoor({"--line", "stdio", "--console", "none", "door.cfg"}, keys, dir.path());
  }

  static bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  tangloom::testing::SampleGame dir;  // a copy of the sample installation
  std::string doorSys;
};

TEST_F(DoorProgramTest, QuitAtTheMenuOnTheSampleInstallation) {
  const Outcome call = Call("\r\rQn\r");
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_TRUE(Holds(call.out, "Would you like to see the TOP TEN LIST?"));
  EXPECT_TRUE(Holds(call.out, "Thank you for using "));
  EXPECT_TRUE(Holds(dir.Read("score.dat"), "\"Sample Caller\","));
  EXPECT_TRUE(Holds(dir.Read("tangloom.log"), "Sample Caller entered the game at "));
  // The utility ran after the game.
  EXPECT_TRUE(Holds(dir.Read("highbull.dat"), "Sample Caller"));
  EXPECT_TRUE(dir.Exists("bullmono.txt"));
  EXPECT_NE(dir.Read("DOOR.SYS"), doorSys);  // written back
}

TEST_F(DoorProgramTest, SolvedWordIsStored) {
  // The numbers are in the order of Installation::ConfigText: 1 puzzle per game, 1 list, 1 word
  // per list, reset month 12, no tournament. With a single word to draw from, the answer typed
  // below is certain to be the right one.
  dir.Write("sysop.cfg", Crlf("1\n1\n1\n12\nN\nbullcol.ans\nbullmono.txt\n"));
  dir.Write("WORD1.TXT", Crlf("\"OCARINA\",\"WIND\"\n"));
  const Outcome call = Call("\r\rNocarina\r\rn\r");
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_TRUE(Holds(call.out, "CORRECT!"));
  EXPECT_TRUE(Holds(dir.Read("score.dat"), "\"Sample Caller\","));
  EXPECT_TRUE(Holds(dir.Read("score.dat"), ",135\r\n"));
  // The whole file is compared, so it must hold this one record, points before name, with the same
  // 135 that ends the caller's line in score.dat.
  EXPECT_EQ(dir.Read("tangloom.sco"), "135,\"Sample Caller\"\r\n");
}

TEST_F(DoorProgramTest, FirstCallOfTheDayBuildsTheTournamentList) {
  dir.Write("sysop.cfg", Crlf("3\n5\n100\n12\nY\nbullcol.ans\nbullmono.txt\n"));
  const Outcome call = Call("\r\rQn\r");
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_TRUE(Holds(call.out, "TOURNAMENT PLAY is selected!!!"));
  const std::string list = dir.Read("tourny.txt");
  // One line for each of the 3 puzzles per game set on the first line of sysop.cfg, not one for
  // each of the 5 lists.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3);
  // Only a change from the old date is checked, so the test needn't know today's.
  EXPECT_NE(dir.Read("tdate.dat"), Crlf("\"01-01-90\"\n"));
}

TEST_F(DoorProgramTest, MissingGameFileStopsWithItsFailure) {
  std::filesystem::remove(dir.path() + "/sysop.cfg");
  const Outcome call = Call("\r\r");
  EXPECT_EQ(call.status, 1);
  // The text must match exactly, so any further message on standard error fails the test. The path
  // is made canonical because the temporary directory may be reached through a symbolic link.
  EXPECT_EQ(call.err, "File not found\ntangl30: sysop.cfg: no such file in " +
                          std::filesystem::canonical(dir.path()).string() +
                          " (start the door in its game directory or give --dir)\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), doorSys);
  EXPECT_FALSE(Holds(call.out, "Thank you for using "));
}

TEST_F(DoorProgramTest, OptionsAndUsage) {
  Outcome version = RunDoor({"--version"}, "", dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(Holds(version.out, "v3.0"));
  Outcome help = RunDoor({"--help"}, "", dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Holds(help.out, "usage: tangl30 [OPTION]... CONFIG[/IRQ]"));
  EXPECT_TRUE(Holds(help.out, "--charset cp437|utf8|auto"));
  // A bad option may be refused by ParseCommandLine or, for a line address, by MakeLine's
  // invalid_argument; main answers both with status 2 and the usage. A mistake in the defaults
  // file also gives 2 but prints no usage, so the text is checked as well as the status.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus", "door.cfg"},
                                               {"--line"},
                                               {"--line", "fd:x", "door.cfg"},
                                               {"--charset", "latin1", "door.cfg"},
                                               {"--charset"}}) {
    Outcome bad = RunDoor(args, "", dir.path());
    EXPECT_EQ(bad.status, 2) << args[0];
    EXPECT_TRUE(Holds(bad.err, "usage: tangl30")) << bad.err;
    // Standard output can be the caller's line, so usage errors must leave it empty.
    EXPECT_EQ(bad.out, "");
  }
}

}  // namespace
}  // namespace tangloom::game::testing
