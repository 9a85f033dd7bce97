// SPDX-License-Identifier: MIT
// The end of a game: the score stored and sorted, this month's leader, the
// bulletins.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/files.h"
#include "game/testing/fixture.h"

namespace tangloom::game::testing {
namespace {

// True when another holder could take the node lock of the directory now.
bool LockIsFree(const std::string& directory) {
  const int fd = open((directory + "/tangloom.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

class EndOfGameFilesTest : public ::testing::Test {
 protected:
  EndOfGameFilesTest() { h.RemoteCall(); }

  /// The end of a game with `score`, the list declined.
  int End(float score) {
    game.GameScore = score;
    h.line.TypeAfter("TOP TEN LIST?", "n");
    h.line.TypeAfter("to Continue", "\r");
    return h.Run([this] { game.EndOfGame(); });
  }

  DoorHarness h;
  Game game{h.door};
};

TEST(EndOfGameScoreTest, ScoreRoundedInTheTableAndKeptWholeForTheLeader) {
  struct Case {
    float score;
    const char* leaderBefore;
    const char* table;   // after the game
    const char* leader;  // after the game
  };
  const std::vector<Case> cases = {
      {249.5f, "200,\"Ann\"\r\n",
       "3\r\n\"Test Caller\",\"12-21-2026\",250\r\n\"Ann\",\"12-20-2026\",200\r\n"
       "\"Nobody\",\"12-01-2026\",0\r\n",
       "249.5,\"Test Caller\"\r\n"},
      {248.5f, "300,\"Ann\"\r\n",
       "3\r\n\"Test Caller\",\"12-21-2026\",248\r\n\"Ann\",\"12-20-2026\",200\r\n"
       "\"Nobody\",\"12-01-2026\",0\r\n",
       "300,\"Ann\"\r\n"},
      {250, "250,\"Ann\"\r\n",
       "3\r\n\"Test Caller\",\"12-21-2026\",250\r\n\"Ann\",\"12-20-2026\",200\r\n"
       "\"Nobody\",\"12-01-2026\",0\r\n",
       "250,\"Ann\"\r\n"},
      {251, "250,\"Ann\"\r\n",
       "3\r\n\"Test Caller\",\"12-21-2026\",251\r\n\"Ann\",\"12-20-2026\",200\r\n"
       "\"Nobody\",\"12-01-2026\",0\r\n",
       "251,\"Test Caller\"\r\n"},
      {-20, "250,\"Ann\"\r\n",
       "3\r\n\"Ann\",\"12-20-2026\",200\r\n\"Nobody\",\"12-01-2026\",0\r\n"
       "\"Test Caller\",\"12-21-2026\",-20\r\n",
       "250,\"Ann\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    DoorHarness fresh;
    fresh.RemoteCall();
    Game end(fresh.door);
    fresh.dir.Write("score.dat",
                    Crlf("3\n\"Ann\",\"12-20-2026\",200\n\"Test Caller\",\"12-02-2026\",90\n"
                         "\"Nobody\",\"12-01-2026\",0\n"));
    fresh.dir.Write("tangloom.sco", c.leaderBefore);
    end.GameScore = c.score;
    fresh.line.TypeAfter("TOP TEN LIST?", "n");
    fresh.line.TypeAfter("to Continue", "\r");
    ASSERT_EQ(fresh.Run([&] { end.EndOfGame(); }), 0);

    EXPECT_EQ(fresh.dir.Read("score.dat"), c.table);
    EXPECT_EQ(fresh.dir.Read("tangloom.sco"), c.leader);
    const bool newLeader = std::string(c.leader) != c.leaderBefore;
    EXPECT_EQ(fresh.line.output().find("Congratulations") != std::string::npos, newLeader);
    EXPECT_EQ(fresh.children.utilityRuns, std::vector<std::string>{"bull"});
  }
}

// The leader is decided and written under the node lock and announced once
// the lock is free: a caller slow to take the lines holds no other node.
TEST_F(EndOfGameFilesTest, LeaderAnnouncedOnceTheLockIsFree) {
  h.dir.Write("score.dat", Crlf("1\n\"Test Caller\",\"12-02-2026\",90\n"));
  h.dir.Write("tangloom.sco", Crlf("100,\"Sysop\"\n"));
  std::string leaderWhenAnnounced;
  bool lockFree = false;
  h.line.Type(Trigger::When([&] {
                // Looked at as the next text goes out, "Updating high score file".
                if (h.line.output().find("Congratulations!") == std::string::npos) {
                  return false;
                }
                leaderWhenAnnounced = h.dir.Read("tangloom.sco");
                lockFree = LockIsFree(h.dir.path());
                return true;
              }),
              "");
  ASSERT_EQ(End(135), 0);
  EXPECT_EQ(leaderWhenAnnounced, "135,\"Test Caller\"\r\n");
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(h.dir.Read("tangloom.sco"), "135,\"Test Caller\"\r\n");
}

// A reset during the call empties the table: the caller's score is in no
// record, so it cannot lead the month however it compares with the fresh
// leader.
TEST_F(EndOfGameFilesTest, ScoreGoneWithAResetNeverLeads) {
  h.dir.Write("score.dat",
              Crlf("10\n\"Nobody\",\"12-21-2026\",\"0\"\n\"Nobody\",\"12-21-2026\",\"0\"\n"
                   "\"Nobody\",\"12-21-2026\",\"0\"\n\"Nobody\",\"12-21-2026\",\"0\"\n"
                   "\"Nobody\",\"12-21-2026\",\"0\"\n\"Nobody\",\"12-21-2026\",\"0\"\n"
                   "\"Nobody\",\"12-21-2026\",\"0\"\n\"Nobody\",\"12-21-2026\",\"0\"\n"
                   "\"Nobody\",\"12-21-2026\",\"0\"\n\"Nobody\",\"12-21-2026\",\"0\"\n"));
  h.dir.Write("tangloom.sco", Crlf("0,\"Sysop\"\n"));
  ASSERT_EQ(End(500), 0);
  EXPECT_EQ(h.dir.Read("tangloom.sco"), "0,\"Sysop\"\r\n");
  EXPECT_EQ(h.line.output().find("Congratulations"), std::string::npos);
  std::string sorted = "10\r\n";
  for (int i = 0; i < 10; ++i) sorted += "\"Nobody\",\"12-21-2026\",0\r\n";
  EXPECT_EQ(h.dir.Read("score.dat"), sorted);
}

TEST_F(EndOfGameFilesTest, BulletinsRebuiltAfterTheScoreIsStored) {
  h.dir.Write("score.dat", Crlf("1\n\"Test Caller\",\"12-02-2026\",90\n"));
  h.dir.Write("tangloom.sco", Crlf("500,\"Ann\"\n"));
  std::string tableForBulletins;
  h.children.onUtility = [&](const std::string&) { tableForBulletins = h.dir.Read("score.dat"); };
  ASSERT_EQ(End(95), 0);
  EXPECT_EQ(tableForBulletins, Crlf("1\n\"Test Caller\",\"12-21-2026\",95\n"));
  EXPECT_EQ(h.children.utilityRuns, std::vector<std::string>{"bull"});
}

TEST_F(EndOfGameFilesTest, SortAfterStoringTheScore) {
  struct Case {
    const char* table;  // the caller is "A"
    float score;
    const char* stored;
  };
  const std::vector<Case> cases = {
      // 5, 7, 7 becomes B, C, A; 7, 7, 5 stays.
      {"3\n\"A\",\"12-01-2026\",1\n\"B\",\"12-01-2026\",7\n\"C\",\"12-01-2026\",7\n", 5,
       "3\n\"B\",\"12-01-2026\",7\n\"C\",\"12-01-2026\",7\n\"A\",\"12-21-2026\",5\n"},
      {"3\n\"A\",\"12-01-2026\",1\n\"B\",\"12-01-2026\",7\n\"C\",\"12-01-2026\",5\n", 7,
       "3\n\"A\",\"12-21-2026\",7\n\"B\",\"12-01-2026\",7\n\"C\",\"12-01-2026\",5\n"},
      // Two records of the name: the first takes the score.
      {"2\n\"A\",\"12-01-2026\",1\n\"A\",\"12-02-2026\",2\n", 9,
       "2\n\"A\",\"12-21-2026\",9\n\"A\",\"12-02-2026\",2\n"},
      // The record gone with a reset during the call: no score, still sorted.
      {"2\n\"C\",\"12-01-2026\",0\n\"B\",\"12-01-2026\",3\n", 9,
       "2\n\"B\",\"12-01-2026\",3\n\"C\",\"12-01-2026\",0\n"},
  };
  for (const Case& c : cases) {
    h.dir.Write("score.dat", Crlf(c.table));
    game.RecordGameScore("A", c.score);
    EXPECT_EQ(h.dir.Read("score.dat"), Crlf(c.stored)) << c.table;
  }
}

// The look at the table made as the call began is the first step of its end:
// a table another node replaced in the meantime (its caller's game, an
// enrolment, a reset) is read again, so the end is that table's; a table the
// call's own enrolment wrote is the one the look stands for.
TEST(EndOfGameKeptLookTest, EndIsTheTablesAsItStandsThen) {
  struct Case {
    const char* what;
    const char* before;  // at the start of the call
    const char* during;  // written by another node at the menu (nullptr: none)
    const char* after;   // the call quits at once
  };
  const std::vector<Case> cases = {
      {"another node's game", "2\n\"Ann\",\"12-20-2026\",200\n\"Test Caller\",\"12-02-2026\",90\n",
       "3\n\"Ann\",\"12-21-2026\",300\n\"Test "
       "Caller\",\"12-02-2026\",90\n\"Bob\",\"12-21-2026\",100\n",
       "3\n\"Ann\",\"12-21-2026\",300\n\"Bob\",\"12-21-2026\",100\n\"Test "
       "Caller\",\"12-21-2026\",90\n"},
      {"a reset", "2\n\"Ann\",\"12-20-2026\",200\n\"Test Caller\",\"12-02-2026\",90\n",
       "2\n\"Nobody\",\"12-21-2026\",0\n\"Cy\",\"12-21-2026\",100\n",
       "2\n\"Cy\",\"12-21-2026\",100\n\"Nobody\",\"12-21-2026\",0\n"},
      {"enrolled, then another node's game",
       "2\n\"Ann\",\"12-20-2026\",200\n\"Nobody\",\"12-01-2026\",0\n",
       "4\n\"Ann\",\"12-20-2026\",200\n\"Bob\",\"12-21-2026\",150\n\"Nobody\",\"12-01-2026\",0\n"
       "\"Test Caller\",\"12-21-2026\",100\n",
       "4\n\"Ann\",\"12-20-2026\",200\n\"Bob\",\"12-21-2026\",150\n\"Test "
       "Caller\",\"12-21-2026\",100\n"
       "\"Nobody\",\"12-01-2026\",0\n"},
      {"enrolled", "2\n\"Ann\",\"12-20-2026\",200\n\"Nobody\",\"12-01-2026\",0\n", nullptr,
       "3\n\"Ann\",\"12-20-2026\",200\n\"Test "
       "Caller\",\"12-21-2026\",100\n\"Nobody\",\"12-01-2026\",0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call;
    Installation inst;
    inst.scoreFile = Crlf(c.before);
    inst.leaderFile = Crlf("500,\"Ann\"\n");
    call.Install(inst);
    call.TypeAfter("to Continue", "\r");
    call.TypeAfter("to Continue", "\r");
    call.TypeAfter("GAME SCREEN", "Q", [&] {
      if (c.during != nullptr) ReplaceFile(kScoreFile, Crlf(c.during));
    });
    call.TypeAfter("TOP TEN LIST?", "n");
    call.TypeAfter("to Continue", "\r");
    ASSERT_EQ(call.Run(), 0);
    EXPECT_EQ(call.File("score.dat"), Crlf(c.after));
  }
}

}  // namespace
}  // namespace tangloom::game::testing
