// SPDX-License-Identifier: MIT
// The door under Debian's faketime, as a sysop runs it to try a month's end:
// faketime fakes the clocks in user space but no timer of the kernel's, so
// every wait of the door must end by its poll's own time-out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/door_call.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

constexpr char kFaketime[] = "/usr/bin/faketime";

// A start script that runs the door under faketime: the clocks start at
// 23:59:00 on the last day of March 2030 and run sixty times as fast, so that
// a minute of the call passes in a second.
std::string FaketimeDoor(const GameDir& dir) {
  const std::string script = dir.File("faketime-door");
  // faketime's library comes before the sanitizers' runtime in a sanitized
  // build: the runtime is told that is fine.
  dir.Write("faketime-door",
            std::string("#!/bin/sh\n") +
                "export ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"\n" +
                // The tests' own clock layer (and a faketime the tests may run
                // under) stands aside: this faketime keeps the time.
                "unset LD_PRELOAD FAKETIME FAKETIME_SHARED TANGLOOM_WALL_START\n" + "exec " +
                kFaketime + " -f '@2030-03-31 23:59:00 x60' " + ProgramPath("tangl30") +
                " \"$@\"\n");
  chmod(script.c_str(), 0755);
  return script;
}

// Two minutes left: the tick at 00:00:00 on the first of April finds one.
// The puzzle shown before it runs out of time first.
TEST(Faketime, APuzzleTimesOutAndTheTimeLimitEndsTheCallInTheNextMonth) {
  if (access(kFaketime, X_OK) != 0) GTEST_SKIP() << "faketime is not installed";
  GameDir dir;
  WriteRemoteDoorSys(dir);
  std::vector<std::string> doorSys = Lines(dir.Read("DOOR.SYS"));
  doorSys.at(18) = "2";
  dir.Write("DOOR.SYS", WithCrlf(doorSys));
  CallOptions options;
  options.program = FaketimeDoor(dir);
  options.env = {"TZ=UTC"};
  DoorCall call(dir, options);
  Caller& caller = call.caller();
  ASSERT_TRUE(PastTheOpeningScreens(caller)) << caller.screen().Text();
  ASSERT_TRUE(caller.WaitFor("Scrambled word")) << caller.screen().Text();
  caller.Send("N");
  // 20 or 25 seconds of the door's clock, under half a second of ours.
  EXPECT_TRUE(caller.WaitFor("OUT OF TIME!")) << caller.screen().Text();
  EXPECT_TRUE(caller.WaitFor("Sorry, but your time has expired!")) << caller.screen().Text();
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
  EXPECT_EQ(Lines(dir.Read("DOOR.SYS")).at(18), "1");
  EXPECT_EQ(dir.Read("stderr.txt"), "");
}

}  // namespace
}  // namespace tangloom::e2e
