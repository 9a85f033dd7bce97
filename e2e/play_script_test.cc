// SPDX-License-Identifier: MIT
// The quick-start command: scripts/play runs a local call in a real terminal.
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/caller.h"
#include "e2e/game_dir.h"

namespace tangloom::e2e {
namespace {

TEST(PlayScript, RunsALocalCallInThisTerminal) {
  const std::string build = BuildDir();
  const std::string source = SourceDir();
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  setenv("BUILD_DIR", build.c_str(), 1);
  setenv("TERM", "xterm", 1);

  ChildSetup options{.argv = {"/bin/bash", source + "/scripts/play"}, .directory = source};
  options.fds = {{0, slave}, {1, slave}, {2, slave}};
  options.controllingTerminal = true;
  Child play = Spawn(options);
  close(slave);
  // The sysop's terminal speaks UTF-8: the console paints code page 437 as
  // Unicode.
  Caller sysop(master, false, true);

  ASSERT_TRUE(sysop.WaitFor("to Continue")) << sysop.screen().Text();
  // The status line may arrive in the next piece of the same painting.
  EXPECT_TRUE(sysop.WaitFor("(LOCAL) Sample Caller"));
  sysop.Send("\r");
  ASSERT_TRUE(sysop.WaitFor("Last months high scorer was Sysop with  0!!!"))
      << sysop.screen().Text();
  ASSERT_TRUE(sysop.WaitFor("to Continue"));
  sysop.Send("\r");
  ASSERT_TRUE(sysop.WaitFor("Puzzles left")) << sysop.screen().Text();
  ASSERT_TRUE(sysop.WaitFor("Score ...........:  100"));
  sysop.Send("Q");
  ASSERT_TRUE(sysop.WaitFor("Would you like to see the TOP TEN LIST?")) << sysop.screen().Text();
  EXPECT_TRUE(sysop.WaitFor("Sample Caller, you finish with the following score:  100"));
  sysop.Send("n");
  ASSERT_TRUE(sysop.WaitFor("to Continue")) << sysop.screen().Text();
  sysop.Send("\r");

  EXPECT_EQ(play.Wait(20), 0);
  sysop.WaitClosed(5);
  const std::string& out = sysop.received();
  const size_t at = out.find("Game directory: ");
  ASSERT_NE(at, std::string::npos);
  // The fresh copy of the sample installation the call ran in, gone with
  // the call.
  const std::string game = out.substr(at + 16, out.find_first_of("\r\n", at) - at - 16);
  EXPECT_FALSE(game.empty());
  EXPECT_FALSE(std::filesystem::exists(game)) << game;
  std::filesystem::remove_all(game);
  // The local screen's last picture, the goodbye, stays on the terminal.
  EXPECT_NE(sysop.screen().Text().find("Thank you for using"), std::string::npos)
      << sysop.screen().Text();
  EXPECT_EQ(out.find("\x1b[?1049l"), std::string::npos);
}

}  // namespace
}  // namespace tangloom::e2e
