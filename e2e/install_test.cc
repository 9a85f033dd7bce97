// The installation a sysop gets from "cmake --install": both programs side
// by side and the sample installation, from which a game directory is copied.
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
  Process install =
      Spawn({TANGLOOM_CMAKE_COMMAND, "--install", BuildDir(), "--prefix", prefix.path()},
            prefix.path(), SpawnOptions{});
  ASSERT_EQ(install.Wait(60), 0);

  for (const char* program : {"bin/tangl30", "bin/tglaux"}) {
    EXPECT_EQ(access(prefix.File(program).c_str(), X_OK), 0) << program;
  }
  std::set<std::string> sample, installed;
  for (const auto& entry : fs::directory_iterator(SampleDir())) {
    const std::string name = entry.path().filename().string();
    sample.insert(name);
    EXPECT_EQ(prefix.Read("share/tangloom/" + name), ReadFile(entry.path().string())) << name;
  }
  for (const auto& entry : fs::directory_iterator(prefix.File("share/tangloom"))) {
    installed.insert(entry.path().filename().string());
  }
  EXPECT_EQ(installed, sample);

  // The sample's DOOR.SYS says "COM0:"; with --line the caller is remote all
  // the same. The installed door finds the installed tglaux beside it.
  GameDir game(prefix.File("share/tangloom"));
  const WordLists words(game.path());
  CallOptions options;
  options.channel = Channel::kStdioPty;
  options.program = prefix.File("bin/tangl30");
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
