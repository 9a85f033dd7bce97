// SPDX-License-Identifier: MIT
// A caller who stops reading until the channel is full, on the real door:
// the time limit still ends the call at its minute, and output stuck at the
// end of a game holds no other node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "e2e/door_call.h"
#include "e2e/fast_clock.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

// Bytes of the door's send buffer on a socket channel: a few screens fill it.
constexpr int kSmallSendBuffer = 4096;

int Count(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Waits until `holds` is true, looking every few milliseconds; false when
// `seconds` pass first.
bool Eventually(const std::function<bool()>& holds, double seconds = kStepSeconds) {
  const double end = Now() + seconds;
  while (!holds()) {
    if (Now() >= end) return holds();
    const timespec pause{0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

// Up to the game menu: the title, the announcements, the game screen.
bool ToTheMenu(Caller& caller, const std::string& score) {
  return PastTheOpeningScreens(caller) && caller.WaitFor("Score ...........: " + score);
}

// A caller with two minutes left asks for screen after screen at the menu
// and takes none of them: the door's send waits on a full channel when the
// supervision tick finds one minute left. The call still ends then, and the
// BBS gets the drop file back as a time-limit end writes it.
TEST(FullChannelTimeLimit, EndsTheCallAtItsMinute) {
  GameDir dir;
  WriteRemoteDoorSys(dir);
  std::vector<std::string> doorSys = Lines(dir.Read("DOOR.SYS"));
  doorSys.at(18) = "2";
  dir.Write("DOOR.SYS", WithCrlf(doorSys));
  // Two seconds into a minute: the tick at 60 seconds is the first to count
  // a minute gone.
  const double wallStart =
      std::floor(static_cast<double>(tangloom::testing::kTestMoment) / 60) * 60 + 2;
  const FastClock clock{30};
  CallOptions options{Channel::kFdSocket, false};
  options.doorSendBuffer = kSmallSendBuffer;
  options.env = clock.Env(wallStart);
  DoorCall call(dir, options);
  Caller& caller = call.caller();
  ASSERT_TRUE(ToTheMenu(caller, " 100")) << caller.screen().Text();
  const size_t mark = caller.Mark();
  constexpr int kRedraws = 40;  // each a whole game screen, far more than the channel holds
  caller.Send(std::string(kRedraws, 'R'));
  ASSERT_LT(clock.Seconds(), 50) << "the channel filled too late for the minute";

  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
  const double ended = clock.Seconds();
  EXPECT_GT(ended, 58);
  EXPECT_LT(ended, 75);
  EXPECT_EQ(Lines(dir.Read("DOOR.SYS")).at(18), "1");
  EXPECT_EQ(dir.Read("stderr.txt"), "");
  // The channel was full: the screens asked for never all went out.
  EXPECT_TRUE(caller.WaitClosed());
  EXPECT_LT(Count(caller.received().substr(mark), "Scrambled word"), kRedraws);
}

// Node A's game ends with a new month leader while its caller takes nothing
// and the end screen is more than the channel holds: the leader's lines wait
// behind it. Node B meanwhile starts a call, plays a whole game and stores
// its score; then A's caller reads again and A's call ends as always.
TEST(FullChannelNewLeader, StuckOutputHoldsNoOtherNode) {
  GameDir dir;
  const WordLists words(dir.path());
  dir.Configure(10, ThisMonth());
  dir.Write("tdate.dat", "\"" + Today() + "\"\r\n");
  // An end screen of 32 KB; the resets it ends in show nothing.
  std::string padding;
  for (int i = 0; i < 8192; ++i) padding += "\x1b[0m";
  dir.Write("scr003.dat", dir.Read("scr003.dat") + padding);

  CallOptions optionsA;
  optionsA.config = dir.RemoteNode("node1", "Caller A");
  optionsA.stderrFile = "node1/stderr.txt";
  optionsA.doorSendBuffer = kSmallSendBuffer;
  DoorCall callA(dir, optionsA);
  Caller& a = callA.caller();
  ASSERT_TRUE(ToTheMenu(a, " 100")) << a.screen().Text();
  a.Send("Q");  // A reads nothing from here on
  ASSERT_TRUE(Eventually([&] { return dir.Read("tangloom.sco") == "100,\"Caller A\"\r\n"; }))
      << dir.Read("tangloom.sco");
  // A holds no node lock while its output waits.
  const int lockFd = open(dir.File("tangloom.lck").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lockFd, 0);
  EXPECT_TRUE(Eventually([&] { return flock(lockFd, LOCK_EX | LOCK_NB) == 0; }));
  flock(lockFd, LOCK_UN);
  close(lockFd);

  CallOptions optionsB;
  optionsB.config = dir.RemoteNode("node2", "Caller B");
  optionsB.stderrFile = "node2/stderr.txt";
  DoorCall callB(dir, optionsB);
  GameScript script;
  script.callerName = "Caller B";
  script.thisMonthName = "Caller A";
  script.thisMonthScore = " 100";
  script.topTenOfOne = false;
  double lastEnter = 0;
  script.beforeGameEnds = [&] { lastEnter = Now(); };
  const GameOutcome outcome = PlayWholeGame(callB.caller(), words, script);
  ASSERT_TRUE(outcome.finished);
  EXPECT_LT(outcome.endedAt - lastEnter, 1.0);
  EXPECT_EQ(callB.door().Wait(kStepSeconds), 0);

  // B's score leads the month; both are in the table, best first.
  const std::string scoreB = std::to_string(outcome.score);
  EXPECT_EQ(dir.Read("tangloom.sco"), scoreB + ",\"Caller B\"\r\n");
  const std::vector<std::string> table = Lines(dir.Read("score.dat"));
  ASSERT_EQ(table.size(), 13u);
  EXPECT_EQ(table[0], "12");
  EXPECT_EQ(table[1], "\"Caller B\",\"" + Today() + "\"," + scoreB);
  EXPECT_EQ(table[2], "\"Caller A\",\"" + Today() + "\",100");

  // A's output is still stuck in front of the leader's lines.
  const std::string waiting = a.Unread();
  EXPECT_GT(waiting.size(), 0u);
  EXPECT_EQ(waiting.find("You are the current top player!"), std::string::npos);

  ASSERT_TRUE(a.WaitFor("TOP TEN LIST?")) << a.screen().Text();
  const CallerScreen& screen = a.screen();
  // Centred on rows 10, 11 and 13, as the end of every game shows them.
  const std::string leader = "You are the current top player! Congratulations!";
  EXPECT_EQ(screen.Text(10, 15, 50), " " + leader + " ");
  EXPECT_EQ(screen.Text(11, 24, 31), " Updating high score file..... ");
  const std::string finish = "Caller A, you finish with the following score:  100";
  EXPECT_EQ(screen.Text(13, 13, 53), " " + finish + " ");
  EXPECT_EQ(Count(a.received(), leader), 1);
  a.Send("n");
  ASSERT_TRUE(a.WaitFor("to Continue")) << a.screen().Text();
  a.Send("\r");
  EXPECT_EQ(callA.door().Wait(kStepSeconds), 0);
  EXPECT_EQ(Lines(dir.Read("node1/DOOR.SYS")).at(8), "N");  // written back
  EXPECT_EQ(dir.Read("node1/stderr.txt"), "");
  EXPECT_EQ(dir.Read("node2/stderr.txt"), "");
}

}  // namespace
}  // namespace tangloom::e2e
