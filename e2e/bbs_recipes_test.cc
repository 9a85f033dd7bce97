// SPDX-License-Identifier: MIT
// The door as the README's BBS recipes start it: WWIV's chain line with the
// game directory's tangl30.opt, a hang-up in the middle of a game with and
// without --hangup-score, and the month's leader after the door's own reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/door_call.h"
#include "e2e/fast_clock.h"
#include "e2e/scripted_game.h"
#include "testing/child.h"

namespace tangloom::e2e {
namespace {

constexpr time_t kDecember21 = 1797870002;  // 2026-12-21 16:20:02 UTC, the sample's month
constexpr time_t kJanuary3 = 1798970402;    // 2027-01-03 10:00:02 UTC, the month after it

// The one place the wall clock is pinned for these calls.
std::vector<std::string> PinnedWallClock(time_t start) {
  return {"TANGLOOM_WALL_START=" + std::to_string(start), "TZ=UTC"};
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The README from `marker` to the next paragraph in bold, its fenced blocks
// in order and its prose with every line end a blank.
struct ReadmeSection {
  std::vector<std::vector<std::string>> blocks;
  std::string prose;
};

ReadmeSection Section(const std::string& marker) {
  const std::string readme = ReadFile(SourceDir() + "/README.md");
  const size_t start = readme.find(marker);
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n**", start + marker.size());
  ReadmeSection section;
  bool inBlock = false;
  for (const std::string& line : Lines(readme.substr(start, end - start))) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      if (inBlock) section.blocks.emplace_back();
    } else if (inBlock) {
      section.blocks.back().push_back(line);
    } else {
      section.prose += line + ' ';
    }
  }
  return section;
}

std::string FieldAt(const CallerScreen& screen, int row, int col, int width = 21) {
  std::string text = screen.Text(row, col, width);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// WWIV's chain editor keeps 79 characters. The README's line, with the
// game directory's tangl30.opt made as the README makes it, carries a whole
// call on a pty with --charset auto, and WWIV's LF DOOR.SYS goes back with LF
// line ends, the seconds left agreeing with the minutes.
TEST(WwivRecipe, TheChainLineFitsAndCarriesACall) {
  const ReadmeSection wwiv = Section("**WWIV.**");
  ASSERT_GE(wwiv.blocks.size(), 2u) << "no WWIV recipe in the README";
  ASSERT_EQ(wwiv.blocks[1].size(), 1u);
  const std::string chainLine = wwiv.blocks[1][0];
  EXPECT_LT(chainLine.size(), 70u) << chainLine;
  EXPECT_NE(
      wwiv.prose.find("the command line, " + std::to_string(chainLine.size()) + " characters"),
      std::string::npos)
      << "the README states another length for " << chainLine;
  EXPECT_NE(wwiv.blocks[0].at(1).find("'--charset auto'"), std::string::npos);

  GameDir dir;
  const WordLists lists(dir.path());
  const std::string game = "/home/bbs/doors/tangloom";
  // The README's commands as root, in this game directory.
  tangloom::testing::ChildSetup shell;
  shell.argv = {"/bin/sh", "-c", Replaced(wwiv.blocks[0].at(1), game, dir.path())};
  const tangloom::testing::ChildRun made = tangloom::testing::RunChild(shell);
  ASSERT_EQ(made.status, 0);
  EXPECT_EQ(dir.Read("tangl30.opt"), "--line stdio\n--charset auto\ndoor.cfg\n");

  std::vector<std::string> doorSys = Lines(dir.Read("DOOR.SYS"));
  doorSys.at(0) = "COM1:";
  std::string lf;
  for (const std::string& line : doorSys) lf += line + '\n';
  std::filesystem::create_directories(dir.File("wwiv"));
  dir.Write("wwiv/DOOR.SYS", lf);

  std::string command = Replaced(chainLine, "/usr/games/tangl30", ProgramPath("tangl30"));
  command = Replaced(Replaced(command, game, dir.path()), "%R", dir.File("wwiv/DOOR.SYS"));
  CallOptions options{Channel::kStdioPty, false};
  // The line's words, as WWIV splits it; nothing in it needs a shell.
  std::istringstream words(command);
  for (std::string word; words >> word;) options.command.push_back(word);
  // Puzzles time out in a fraction of a second, so that minutes pass.
  const FastClock clock{120};
  options.env = clock.Env(static_cast<double>(kDecember21));
  DoorCall call(dir, options);
  call.caller().AnswerQueries(true);  // a code page 437 terminal, as libvterm is set here
  ASSERT_TRUE(PlayToFirstPuzzle(call.caller(), lists, GameScript{}));
  for (int puzzle = 0; puzzle < 4; ++puzzle) {
    if (puzzle > 0) call.caller().Send("N");
    const size_t mark = call.caller().Mark();
    ASSERT_TRUE(call.caller().WaitForBytes(mark, "OUT OF TIME!")) << call.caller().screen().Text();
    call.caller().Send("\r");
  }
  call.caller().HangUp();
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);

  const std::string back = dir.Read("wwiv/DOOR.SYS");
  EXPECT_EQ(back.find('\r'), std::string::npos);
  const std::vector<std::string> lines = Lines(back);
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_LT(std::stoi(lines[18]), 60);
  EXPECT_EQ(lines[17], std::to_string(std::stoi(lines[18]) * 60));
  std::vector<std::string> expected = doorSys;
  expected[8] = "N";
  expected[16] = "12-01-26";
  expected[17] = lines[17];
  expected[18] = lines[18];
  EXPECT_EQ(lines, expected);
}

// A mistake in tangl30.opt stops the call before anything happens, naming
// the file.
TEST(DefaultsFile, AMistakeStopsTheCallAndNamesTheFile) {
  GameDir dir;
  const std::string score = dir.Read("score.dat");
  const std::string log = dir.Read("tangloom.log");
  dir.Write("tangl30.opt", "--line stdio\n--colour\n");
  tangloom::testing::ChildSetup setup;
  setup.argv = {ProgramPath("tangl30"), "door.cfg"};
  setup.directory = dir.path();
  setup.capture = true;
  const tangloom::testing::ChildRun run = tangloom::testing::RunChild(setup);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "tangl30: tangl30.opt: unknown option --colour (the options the game directory gives "
            "the door)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.Read("score.dat"), score);
  EXPECT_EQ(dir.Read("tangloom.log"), log);
}

class HangUpScoreTest : public ::testing::TestWithParam<bool> {};

// One puzzle solved, then the caller hangs up at the game menu: the points
// are kept with --hangup-score, as the end of a game keeps them, and lost
// without it.
TEST_P(HangUpScoreTest, TheGameInProgressOnAHangUp) {
  const bool kept = GetParam();
  GameDir dir;
  const WordLists words(dir.path());
  WriteRemoteDoorSys(dir);
  const std::string leaderBefore = dir.Read("tangloom.sco");
  CallOptions options{Channel::kFdSocket, false};
  if (kept) options.extraArgs = {"--hangup-score"};
  options.env = PinnedWallClock(kDecember21);
  DoorCall call(dir, options);
  Caller& caller = call.caller();
  ASSERT_TRUE(PlayToFirstPuzzle(caller, words, GameScript{}));
  const std::string word =
      words.Solve(FieldAt(caller.screen(), 12, 56), FieldAt(caller.screen(), 13, 56));
  ASSERT_FALSE(word.empty());
  caller.Send(word + "\r");
  ASSERT_TRUE(caller.WaitFor("CORRECT!"));
  caller.Send("\r");
  // Back at the game menu, one puzzle fewer and the points added.
  ASSERT_TRUE(caller.WaitUntil([](const CallerScreen& s) {
    return FieldAt(s, 8, 53, 4) == "9" && FieldAt(s, 9, 53, 6) != "";
  }));
  const std::string score = FieldAt(caller.screen(), 9, 53, 6);
  ASSERT_GT(std::stoi(score), 100) << caller.screen().Text();

  caller.HangUp();
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
  const std::string stored = kept ? score : "100";
  EXPECT_NE(dir.Read("score.dat").find("\"Sample Caller\",\"12-21-2026\"," + stored + "\r\n"),
            std::string::npos)
      << dir.Read("score.dat");
  EXPECT_EQ(dir.Read("tangloom.sco"), kept ? score + ",\"Sample Caller\"\r\n" : leaderBefore);
  EXPECT_NE(dir.Read("stderr.txt").find("Carrier lost ... Loading Tangloom Sample BBS\n"),
            std::string::npos);
  // Nothing of the end of a game: no bulletins.
  EXPECT_FALSE(dir.Exists("highbull.dat"));
  EXPECT_FALSE(dir.Exists("JAMBLN.ERR"));
}

INSTANTIATE_TEST_SUITE_P(Calls, HangUpScoreTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Kept" : "Lost"; });

// The first call of a month resets it: last month's leader is the one the
// sample had, and this month's is "Sysop" with 100, as the README says.
TEST(DoorsOwnReset, ThisMonthsLeaderIsSysopWith100) {
  GameDir dir;
  const WordLists words(dir.path());
  WriteRemoteDoorSys(dir);
  const std::string lastLeader = dir.Read("tangloom.sco");
  CallOptions options{Channel::kFdSocket, false};
  options.env = PinnedWallClock(kJanuary3);
  DoorCall call(dir, options);
  GameScript script;
  script.thisMonthScore = " 100";
  ASSERT_TRUE(PlayToFirstPuzzle(call.caller(), words, script));
  call.caller().HangUp();
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
  EXPECT_EQ(lastLeader, "0,\"Sysop\"\r\n");
  EXPECT_EQ(dir.Read("tangloom.mon"), lastLeader);
  EXPECT_EQ(dir.Read("tangloom.sco"), "100,\"Sysop\"\r\n");
  EXPECT_NE(dir.Read("score.dat").find("\"Sample Caller\",\"01-03-2027\",100\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tangloom::e2e
