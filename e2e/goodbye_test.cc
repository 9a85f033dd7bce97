// SPDX-License-Identifier: MIT
// A BBS that stops reading the door's pseudo-terminal the moment the door
// exits, and looks at it only every few hundred milliseconds: the goodbye
// must still reach its caller.
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "e2e/door_call.h"
#include "e2e/scripted_game.h"
#include "testing/child.h"

namespace tangloom::e2e {
namespace {

constexpr long kLookEveryMs = 300;
// 12:00 on 15 December 2026 (UTC), in the sample installation's month.
constexpr long kWallStart = 1797336000;

TEST(GoodbyeOnAPty, ReachesABbsThatStopsReadingAtTheDoorsExit) {
  GameDir dir;
  WriteRemoteDoorSys(dir);
  CallOptions options{Channel::kStdioPty, false};
  options.env = {"TANGLOOM_WALL_START=" + std::to_string(kWallStart), "TZ=UTC"};
  DoorCall call(dir, options);
  Caller& caller = call.caller();
  ASSERT_TRUE(PastTheOpeningScreens(caller)) << caller.screen().Text();
  ASSERT_TRUE(caller.WaitFor("Scrambled word")) << caller.screen().Text();
  caller.Send("Q");
  ASSERT_TRUE(caller.WaitFor("TOP TEN LIST?")) << caller.screen().Text();
  const size_t asked = caller.Mark();
  caller.Send("n");
  ASSERT_TRUE(caller.WaitForBytes(asked, "to Continue")) << caller.screen().Text();

  // From the last key on, the BBS's way: a look every 300 ms, and none once
  // the door has exited.
  const size_t mark = caller.Mark();
  caller.Send("\r");
  for (int look = 0; look < 40; ++look) {
    const timespec pause{0, kLookEveryMs * 1000 * 1000};
    nanosleep(&pause, nullptr);
    if (call.door().Wait(0).has_value()) break;
    caller.WaitForBytes(mark, "reloads.", 0.005);  // what waits now
  }
  ASSERT_FALSE(call.door().running());
  EXPECT_EQ(call.door().exitCode(), 0);
  const std::string after = caller.received().substr(mark);
  EXPECT_NE(after.find("Thank you for using"), std::string::npos) << after;
  EXPECT_NE(after.find("reloads."), std::string::npos) << after;
}

}  // namespace
}  // namespace tangloom::e2e
