// SPDX-License-Identifier: MIT
// The installation a sysop gets from "cmake --install": both programs side
// by side where Debian keeps games, and the sample installation, from which a
// game directory is copied.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "e2e/door_call.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

namespace fs = std::filesystem;

TEST(Installation, ProgramsAndSampleInPlaceAndAGameRunsFromACopy) {
  TempDir prefix;
  Child install =
      Spawn({.argv = {TANGLOOM_CMAKE_COMMAND, "--install", BuildDir(), "--prefix", prefix.path()},
             .directory = prefix.path()});
  ASSERT_EQ(install.Wait(60), 0);

  for (const char* program : {"games/tangl30", "games/tglaux"}) {
    EXPECT_EQ(access(prefix.File(program).c_str(), X_OK), 0) << program;
  }
  // The sample's test call (its DOOR.SYS and door.cfg) goes with the
  // examples, the rest is the game directory to copy.
  const std::set<std::string> examples = {"DOOR.SYS", "door.cfg"};
  std::set<std::string> sample, installed;
  for (const auto& entry : fs::directory_iterator(SampleDir())) {
    const std::string name = entry.path().filename().string();
    const std::string where =
        examples.count(name) ? "share/doc/tangloom/examples/" : "share/games/tangloom/";
    if (!examples.count(name)) sample.insert(name);
    EXPECT_EQ(prefix.Read(where + name), ReadFile(entry.path().string())) << name;
  }
  for (const auto& entry : fs::directory_iterator(prefix.File("share/games/tangloom"))) {
    installed.insert(entry.path().filename().string());
  }
  EXPECT_EQ(installed, sample);
  EXPECT_EQ(prefix.Read("share/doc/tangloom/README.md"), ReadFile(SourceDir() + "/README.md"));
  EXPECT_EQ(prefix.Read("share/doc/tangloom/copyright"),
            ReadFile(SourceDir() + "/packaging/copyright"));
  for (const char* file : {"share/man/man6/tangl30.6.gz", "share/man/man6/tglaux.6.gz",
                           "share/doc/tangloom/changelog.gz"}) {
    EXPECT_TRUE(prefix.Exists(file)) << file;
  }

  // A game directory made as the README says: the sample, then the example
  // configuration and drop file. The sample's DOOR.SYS says "COM0:"; with
  // --line the caller is remote all the same. The installed door finds the
  // installed tglaux beside it.
  for (const auto& entry : fs::directory_iterator(prefix.File("share/doc/tangloom/examples"))) {
    fs::copy_file(entry.path(),
                  prefix.File("share/games/tangloom/" + entry.path().filename().string()));
  }
  GameDir game(prefix.File("share/games/tangloom"));
  const WordLists words(game.path());
  CallOptions options;
  options.channel = Channel::kStdioPty;
  options.program = prefix.File("games/tangl30");
  DoorCall call(game, options);
  EXPECT_TRUE(PlayWholeGame(call.caller(), words, GameScript{}).finished);
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
  EXPECT_TRUE(game.Exists("highbull.dat"));
  EXPECT_TRUE(game.Exists("bullcol.ans"));
  EXPECT_TRUE(game.Exists("bullmono.txt"));
  EXPECT_EQ(Lines(game.Read("DOOR.SYS")).at(0), "COM0:");
}

}  // namespace
}  // namespace tangloom::e2e
