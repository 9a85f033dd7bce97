// SPDX-License-Identifier: MIT
// A caller who hangs up in the middle of a game, and the BBS's hang-up
// notice: the door ends at once and still hands the drop file back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/door_call.h"
#include "e2e/fast_clock.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

struct HangUpCase {
  const char* name;
  Channel channel;
  int signal;  // sent to the door; 0: the caller's end is closed instead
};

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpTest, DoorEndsWithinASecondAndWritesTheDropFileBack) {
  const HangUpCase& c = GetParam();
  GameDir dir;
  const WordLists words(dir.path());
  WriteRemoteDoorSys(dir);
  const std::string before = dir.Read("DOOR.SYS");
  DoorCall call(dir, CallOptions{c.channel, false});
  ASSERT_TRUE(PlayToFirstPuzzle(call.caller(), words, GameScript{}));

  const double start = Now();
  if (c.signal != 0) {
    call.door().Signal(c.signal);
  } else {
    call.caller().HangUp();
  }
  EXPECT_EQ(call.door().Wait(1.0), 0);
  EXPECT_LT(Now() - start, 1.0);

  std::vector<std::string> expected = Lines(before);
  expected[8] = "N";
  expected[16] = "12-01-26";
  const std::vector<std::string> back = Lines(dir.Read("DOOR.SYS"));
  ASSERT_EQ(back.size(), 52u);
  expected[18] = back[18];
  expected[17] = back[18] == "60" ? "3600" : "3540";  // the seconds left agree
  EXPECT_TRUE(back[18] == "60" || back[18] == "59") << back[18];
  EXPECT_EQ(dir.Read("DOOR.SYS"), WithCrlf(expected));
  EXPECT_EQ(dir.Read("stderr.txt"), "Carrier lost ... Loading Tangloom Sample BBS\n");
  // Cut off before its end, the game stored nothing but the enrolment.
  EXPECT_NE(dir.Read("score.dat").find("\"Sample Caller\",\"" + Today() + "\",100\r\n"),
            std::string::npos);
  EXPECT_FALSE(dir.Exists("highbull.dat"));
  EXPECT_FALSE(dir.Exists("JAMBLN.ERR"));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HangUpTest,
    ::testing::Values(HangUpCase{"SocketClosed", Channel::kFdSocket, 0},
                      HangUpCase{"TelnetCallerGone", Channel::kTelnetSocket, 0},
                      HangUpCase{"SighupOnASocketCall", Channel::kTelnetSocket, SIGHUP},
                      HangUpCase{"PtyClosed", Channel::kStdioPty, 0},
                      HangUpCase{"SigtermOnAPtyCall", Channel::kStdioPty, SIGTERM},
                      HangUpCase{"SerialCarrierDropped", Channel::kSerialPty, 0},
                      HangUpCase{"TcpClosed", Channel::kTcp, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// A DOOR32.SYS that says "telnet" but names no descriptor the door holds:
// there is no line to reach the caller on, and the error log says so.
TEST(Door32Sys, TelnetCallWithoutAHandleEndsInTheErrorLog) {
  GameDir dir;
  std::vector<std::string> config = Lines(dir.Read("door.cfg"));
  config.at(0) = "DOOR32.SYS";
  dir.Write("door.cfg", WithCrlf(config));
  const std::string door32 = WithCrlf(
      {"2", "-1", "38400", "Mystic 1.12", "1", "Sample Caller", "SC", "100", "60", "1", "1"});
  dir.Write("DOOR32.SYS", door32);
  const int err = open(dir.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ChildSetup spawn{.argv = {ProgramPath("tangl30"), "door.cfg"}, .directory = dir.path()};
  spawn.fds.emplace_back(2, err);
  // The trap's own waits (5 seconds for the notice, 2 for the message) pass
  // on a fast clock.
  spawn.env = FastClock{50}.Env();
  Child door = Spawn(spawn);
  close(err);
  // A failed call: the BBS's log shows it.
  EXPECT_EQ(door.Wait(kStepSeconds), 1);
  const std::vector<std::string> log = Lines(dir.Read("JAMBLN.ERR"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 47), "Jambline: ERROR #  57  in Line 0  ON " + Today());
  EXPECT_EQ(dir.Read("stderr.txt"),
            "Device I/O Error  Aborting.......\n"
            "tangl30: COM0: input/output error (the caller's line; --line names it when the "
            "drop file does not)\n");
  EXPECT_EQ(dir.Read("DOOR32.SYS"), door32);
  EXPECT_EQ(Lines(dir.Read("tangloom.log")).size(), 1u);
}

}  // namespace
}  // namespace tangloom::e2e
