// SPDX-License-Identifier: MIT
// The month's scores on the real programs: a sysop's reset while a caller is
// in the middle of a game.
#include <gtest/gtest.h>

#include <string>

#include "e2e/door_call.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

// The month's leader is always a score that the month's table holds: the
// caller whose record went with the reset keeps no score and leads nothing.
TEST(ResetDuringACallTest, TheCallersScoreNeverLeadsTheFreshMonth) {
  GameDir dir;
  dir.Configure(10, ThisMonth());
  dir.Write("tdate.dat", "\"" + Today() + "\"\r\n");
  dir.Write("score.dat",
            "2\r\n\"Sample Caller\",\"01-01-2000\",500\r\n"
            "\"Nobody\",\"01-01-2000\",0\r\n");
  dir.Write("tangloom.sco", "500,\"Sample Caller\"\r\n");
  CallOptions options;
  options.config = dir.RemoteNode("node1", "Sample Caller");
  DoorCall call(dir, options);
  Caller& caller = call.caller();
  ASSERT_TRUE(PastTheOpeningScreens(caller)) << caller.screen().Text();
  ASSERT_TRUE(caller.WaitFor("Score ...........:  500")) << caller.screen().Text();

  Child reset = Spawn({.argv = {ProgramPath("tglaux"), "reset"}, .directory = dir.path()});
  ASSERT_EQ(reset.Wait(kStepSeconds), 0);
  ASSERT_EQ(dir.Read("tangloom.sco"), "0,\"Sysop\"\r\n");

  caller.Send("Q");
  ASSERT_TRUE(caller.WaitFor("TOP TEN LIST?")) << caller.screen().Text();
  EXPECT_TRUE(caller.WaitFor("Sample Caller, you finish with the following score:  500"));
  caller.Send("n");
  ASSERT_TRUE(caller.WaitFor("to Continue")) << caller.screen().Text();
  caller.Send("\r");
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);

  EXPECT_EQ(caller.received().find("You are the current top player!"), std::string::npos);
  EXPECT_EQ(dir.Read("tangloom.sco"), "0,\"Sysop\"\r\n");
  std::string nobodies = "10\r\n";
  for (int i = 0; i < 10; ++i) nobodies += "\"Nobody\",\"" + Today() + "\",0\r\n";
  EXPECT_EQ(dir.Read("score.dat"), nobodies);
}

}  // namespace
}  // namespace tangloom::e2e
