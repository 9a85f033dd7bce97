// SPDX-License-Identifier: MIT
// Several nodes of one BBS playing on one game directory at the same moment.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "game/testing/fixture.h"
#include "testing/child.h"

namespace tangloom::game::testing {
namespace {

struct Node {
  std::string name;
  int storedScore;  // 0: a caller new this month
};

// One door process: a call by `node` from its own drop file that quits at the
// menu. Waits on `gate` so that every node starts at once. The exit status.
int RunNode(const std::string& directory, int number, int gate) {
  DoorHarness h;
  std::filesystem::current_path(directory);
  Game game(h.door);
  DoorOptions options;
  options.commandTail = "door" + std::to_string(number) + ".cfg";
  h.line.TypeAfter("to Continue", "\r");
  h.line.TypeAfter("to Continue", "\r");
  h.line.TypeAfter("GAME SCREEN", "Q");
  h.line.TypeAfter("TOP TEN LIST?", "n");
  h.line.TypeAfter("to Continue", "\r");
  char go = 0;
  if (read(gate, &go, 1) != 1) return 98;
  return h.Run([&] { game.GameMain(options); });
}

TEST(NodesTest, GamesEndingTogetherAllKeepTheirScores) {
  const std::vector<Node> nodes = {{"Ann", 110}, {"Bob", 120}, {"Cy", 0},
                                   {"Di", 140},  {"Ed", 0},    {"Flo", 160}};
  Call setup;
  Installation inst;
  inst.tournamentFlag = "n";  // every node passes the daily check as well
  std::string table = std::to_string(nodes.size() - 2 + 1) + "\r\n";
  for (const Node& node : nodes) {
    if (node.storedScore > 0) {
      table += "\"" + node.name + "\",\"12-20-2026\"," + std::to_string(node.storedScore) + "\r\n";
    }
  }
  table += "\"Nobody\",\"12-01-2026\",0\r\n";
  inst.scoreFile = table;
  inst.leaderFile = Crlf("500,\"Sysop\"\n");
  setup.Install(inst);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    std::filesystem::create_directory("node" + n);
    Installation own = inst;
    own.userName = nodes[i].name;
    setup.Write("node" + n + "/DOOR.SYS", own.DoorSysText());
    setup.Write("door" + n + ".cfg", Crlf("node" + n + "/DOOR.SYS\nTest BBS\nfree\nfree\n"));
  }

  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<tangloom::testing::Child> children;
  for (size_t i = 0; i < nodes.size(); ++i) {
    children.push_back(tangloom::testing::Child::Fork([&] {
      close(gate[1]);
      return RunNode(setup.h.dir.path(), static_cast<int>(i + 1), gate[0]);
    }));
  }
  close(gate[0]);
  const std::string go(nodes.size(), 'g');
  ASSERT_EQ(write(gate[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
  close(gate[1]);
  for (tangloom::testing::Child& child : children) {
    EXPECT_EQ(child.Wait(30), 0);  // a guard, never a pause
  }

  // Everyone is in the table, once, with the score and today's date; the
  // table is sorted, the log has every call.
  std::string expected = std::to_string(nodes.size() + 1) + "\r\n";
  for (const char* line : {"\"Flo\",\"12-21-2026\",160", "\"Di\",\"12-21-2026\",140",
                           "\"Bob\",\"12-21-2026\",120", "\"Ann\",\"12-21-2026\",110"}) {
    expected += std::string(line) + "\r\n";
  }
  const std::string stored = setup.File("score.dat");
  EXPECT_EQ(stored.substr(0, expected.size()), expected);
  const std::string rest = stored.substr(std::min(expected.size(), stored.size()));
  // The two new callers at 100, in whichever order they enrolled.
  EXPECT_TRUE(rest ==
                  "\"Cy\",\"12-21-2026\",100\r\n\"Ed\",\"12-21-2026\",100\r\n"
                  "\"Nobody\",\"12-01-2026\",0\r\n" ||
              rest ==
                  "\"Ed\",\"12-21-2026\",100\r\n\"Cy\",\"12-21-2026\",100\r\n"
                  "\"Nobody\",\"12-01-2026\",0\r\n")
      << rest;
  const std::string log = setup.File("tangloom.log");
  for (const Node& node : nodes) {
    EXPECT_NE(log.find(node.name + " entered the game at"), std::string::npos) << node.name;
  }
  EXPECT_EQ(setup.File("tdate.dat"), "\"12-21-2026\"\r\n");
}

}  // namespace
}  // namespace tangloom::game::testing
