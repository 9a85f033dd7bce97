// SPDX-License-Identifier: MIT
// Nothing outside the door holds a node: a caller who stops reading, a sysop
// console that nobody reads, a wall clock set back or forward during a call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "e2e/door_call.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

// The caller's minutes left as the door writes DOOR.SYS back (line 19).
std::string MinutesLeftWrittenBack(const GameDir& dir) {
  const std::vector<std::string> back = Lines(dir.Read("DOOR.SYS"));
  return back.size() > 18 ? back[18] : "";
}

// The BBS hangs up (SIGTERM); the door must end within a second and hand
// the drop file back with the caller's own minutes.
void HangUpWithinASecond(DoorCall& call, const GameDir& dir, bool headless = true) {
  const double start = Now();
  call.door().Signal(SIGTERM);
  EXPECT_EQ(call.door().Wait(1.0), 0);
  EXPECT_LT(Now() - start, 1.0);
  const std::string left = MinutesLeftWrittenBack(dir);
  EXPECT_TRUE(left == "60" || left == "59") << left;
  // A console of its own shows the notice on its screen instead.
  if (headless) {
    EXPECT_EQ(dir.Read("stderr.txt"), "Carrier lost ... Loading Tangloom Sample BBS\n");
  }
}

std::vector<std::string> WallClockEnv(time_t start, const std::string& stepFile, int step) {
  tangloom::testing::ClockSettings clock;
  clock.wallStart = static_cast<double>(start);
  clock.stepSeconds = step;
  clock.stepPath = stepFile;
  return tangloom::testing::ClockEnv(clock);
}

// A caller who types on but never reads: with the channel full, SIGTERM
// still ends the call at once, and the drop file goes back.
TEST(StalledLine, ACallerWhoNeverReadsIsHungUpWithinASecond) {
  GameDir dir;
  const WordLists words(dir.path());
  WriteRemoteDoorSys(dir);
  CallOptions options{Channel::kFdSocket, false};
  options.doorSendBuffer = 4096;
  DoorCall call(dir, options);
  ASSERT_TRUE(PlayToFirstPuzzle(call.caller(), words, GameScript{}));
  // Wrong answers, each a new screen the caller never takes.
  for (int i = 0; i < 300; ++i) call.caller().Send("zzzz\r");
  usleep(300 * 1000);
  HangUpWithinASecond(call, dir);
}

// The sysop's terminal stops taking output (XOFF, or a window nobody
// reads): the caller's call goes on, and ends when the BBS hangs up.
TEST(StalledConsole, AConsoleThatTakesNothingHoldsNoCall) {
  GameDir dir;
  const WordLists words(dir.path());
  WriteRemoteDoorSys(dir);
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slavePath = ptsname(master);
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  CallOptions options{Channel::kFdSocket, false};
  options.extraArgs = {"--console", slavePath};
  options.env = {"TERM=xterm"};
  DoorCall call(dir, options);
  ASSERT_TRUE(call.caller().WaitFor("Tangloom"));
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);  // from here on the console takes nothing
  ASSERT_TRUE(PlayToFirstPuzzle(call.caller(), words, GameScript{}));
  HangUpWithinASecond(call, dir, false);
  close(slave);
  close(master);
}

struct WallStepCase {
  const char* name;
  bool daylightSaving;  // start 20 s before daylight saving ends; else now
  int step;             // seconds the wall clock moves once the call is under way
};

class WallClockStep : public ::testing::TestWithParam<WallStepCase> {};

// Daylight saving ends (01:59:40 daylight time becomes 01:00:10 standard
// time) or the clock is set 5 minutes forward while the caller thinks: no
// time-out, no expired time, and the BBS gets the caller's minutes back.
TEST_P(WallClockStep, MovesNoElapsedTime) {
  const WallStepCase& c = GetParam();
  GameDir dir;
  const WordLists words(dir.path());
  WriteRemoteDoorSys(dir);
  time_t start = tangloom::testing::kTestMoment;
  std::string tz = "UTC";
  if (c.daylightSaving) {
    // A zone whose daylight saving ends at 02:00 on the 15th of this month
    // (the game's month stays this one), five hours west of UTC.
    tm day{};
    gmtime_r(&start, &day);
    day.tm_mday = 15;
    day.tm_hour = 5;  // 01:59:40 daylight time (UTC-4)
    day.tm_min = 59;
    day.tm_sec = 40;
    start = timegm(&day);
    tm normal = day;
    timegm(&normal);  // fills in the day of the year
    tz = "XST5XDT,0/0," + std::to_string(normal.tm_yday) + "/2";
  }
  CallOptions options{Channel::kFdSocket, false};
  options.env = WallClockEnv(start, dir.File("stepped"), c.step);
  options.env.push_back("TZ=" + tz);
  DoorCall call(dir, options);
  ASSERT_TRUE(PlayToFirstPuzzle(call.caller(), words, GameScript{}));
  dir.Write("stepped", "");
  const size_t mark = call.caller().Mark();
  call.caller().Send("\n");  // a byte the input ignores: the door looks at its limits
  EXPECT_FALSE(call.caller().WaitForBytes(mark, "timeout", 0.3));
  EXPECT_EQ(call.caller().received().find("expired"), std::string::npos);
  HangUpWithinASecond(call, dir);
}

INSTANTIATE_TEST_SUITE_P(Calls, WallClockStep,
                         ::testing::Values(WallStepCase{"DaylightSavingEnds", true, 30},
                                           WallStepCase{"SetFiveMinutesForward", false, 300}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tangloom::e2e
