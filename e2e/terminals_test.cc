// SPDX-License-Identifier: MIT
// Callers on the terminals most of them use today (xterm and its family,
// tmux, PuTTY, BBS terminals), through a pty and a socket: Backspace as DEL,
// a clear screen that homes the cursor, the coding asked of the terminal,
// the idle refresh left to serial lines, and names that cannot act on
// anybody's screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text.h"
#include "e2e/door_call.h"
#include "e2e/fast_clock.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

constexpr const char* kPressEnter = "                           Press <ENTER> to Continue";

bool Step(Caller& caller, const std::string& bytes, const std::string& expected) {
  const size_t mark = caller.Mark();
  caller.Send(bytes);
  const bool arrived = caller.WaitForBytes(mark, expected);
  EXPECT_TRUE(arrived) << "no \"" << expected << "\"; the caller sees:\n" << caller.screen().Text();
  return arrived;
}

// From the title screen to the game screen's menu.
bool ToMenu(Caller& caller) {
  return Step(caller, "", "to Continue") && Step(caller, "\r", "to Continue") &&
         Step(caller, "\r", "Scrambled word");
}

class TodaysTerminalTest : public ::testing::TestWithParam<Channel> {};

TEST_P(TodaysTerminalTest, HelpStartsAtTheTopAndDeleteCorrectsAnAnswer) {
  GameDir dir;
  const WordLists words(dir.path());
  WriteRemoteDoorSys(dir);
  DoorCall call(dir, CallOptions{GetParam(), false});
  Caller& caller = call.caller();
  ASSERT_TRUE(ToMenu(caller));

  // The help page after a clear: from row 1, its prompt on row 23 alone.
  ASSERT_TRUE(Step(caller, "H", "to Continue"));
  const std::vector<std::string> help = Lines(dir.Read("tangloom.hlp"));
  const CallerScreen& screen = caller.screen();
  EXPECT_EQ(screen.Row(1), RightTrimmed(help.at(0)));
  EXPECT_EQ(screen.Row(help.size()), RightTrimmed(help.back()));
  EXPECT_EQ(screen.Row(23), kPressEnter);

  // The puzzle's answer typed with a slip that DEL takes back.
  ASSERT_TRUE(Step(caller, "\r", "Scrambled word"));
  caller.Send("N");
  ASSERT_TRUE(caller.WaitUntil([](const CallerScreen& s) {
    return s.cursorRow() == 15 && s.cursorCol() == 56 && RightTrimmed(s.Text(13, 56, 21)) != "";
  }));
  const std::string word =
      words.Solve(RightTrimmed(screen.Text(12, 56, 21)), RightTrimmed(screen.Text(13, 56, 21)));
  ASSERT_GE(word.size(), 2u);
  const std::string typed = word.substr(0, word.size() - 1) + "x\x7f" + word.back() + "\r";
  ASSERT_TRUE(Step(caller, typed, "to Continue"));
  EXPECT_EQ(RightTrimmed(screen.Text(15, 56, 12)), "CORRECT!");
  caller.HangUp();
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
}

INSTANTIATE_TEST_SUITE_P(Channels, TodaysTerminalTest,
                         ::testing::Values(Channel::kStdioPty, Channel::kFdSocket),
                         [](const auto& param) { return std::string(ChannelName(param.param)); });

// On standard I/O over a pty the idle refresh once closed the line at 50 to
// 56 seconds of idleness, gave the terminal its cooked mode meanwhile and
// lost what the door sent: the caller whose time ran out was dropped without
// a word, and Ctrl-\ killed the door.
TEST(IdleStdioTest, TimeRunningOutAfter54IdleSecondsReachesTheCaller) {
  GameDir dir;
  WriteRemoteDoorSys(dir);
  std::vector<std::string> doorSys = Lines(dir.Read("DOOR.SYS"));
  doorSys.at(18) = "2";  // minutes left: gone at the tick of the next minute
  dir.Write("DOOR.SYS", WithCrlf(doorSys));
  // Two seconds into a minute: the ticks at 30 and 60 seconds fall before
  // and after the minute's end.
  const double wallStart =
      std::floor(static_cast<double>(tangloom::testing::kTestMoment) / 60) * 60 + 2;
  const FastClock clock{20};
  CallOptions options{Channel::kStdioPty, false};
  options.env = clock.Env(wallStart);
  DoorCall call(dir, options);
  Caller& caller = call.caller();
  ASSERT_TRUE(Step(caller, "", "to Continue"));
  clock.WaitUntil(6);
  ASSERT_TRUE(Step(caller, "\r", "to Continue"));  // idle from here on
  clock.WaitUntil(57);
  caller.Send("\x1c");  // Ctrl-\ in the old refresh window
  ASSERT_TRUE(caller.WaitFor("Sorry, but your time has expired!"));
  // At the tick of 60 seconds (read a little later on a busy machine).
  EXPECT_GT(clock.Seconds(), 58);
  EXPECT_LT(clock.Seconds(), 75);
  EXPECT_TRUE(caller.WaitFor("reloads."));
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
  EXPECT_EQ(Lines(dir.Read("DOOR.SYS")).at(18), "1");
}

struct ProbeCase {
  const char* name;
  bool terminalUtf8;
  bool answers;
};

class CharsetProbeTest : public ::testing::TestWithParam<std::tuple<Channel, ProbeCase>> {};

TEST_P(CharsetProbeTest, TheTerminalIsAskedOnceAndNothingOfItStays) {
  const auto& [channel, c] = GetParam();
  GameDir dir;
  WriteRemoteDoorSys(dir);
  const FastClock clock{4};
  CallOptions options{channel, false};
  options.extraArgs = {"--charset", "auto"};
  options.terminalUtf8 = c.terminalUtf8;
  options.env = clock.Env();
  DoorCall call(dir, options);
  Caller& caller = call.caller();
  caller.AnswerQueries(c.answers);
  ASSERT_TRUE(caller.WaitForBytes(0, "\x1b[6n"));
  const double asked = clock.Seconds();
  ASSERT_TRUE(caller.WaitForBytes(0, "to Continue\x1b[0m"));  // the prompt whole
  EXPECT_LT(clock.Seconds() - asked, 1.5);
  const CallerScreen& screen = caller.screen();
  // The title in the terminal's own coding, nothing of the probe left.
  EXPECT_EQ(
      screen.Row(1), "╔" + std::string() + [] {
        std::string line;
        for (int i = 0; i < 78; ++i) line += "═";
        return line;
      }() + "╗");
  EXPECT_EQ(screen.Row(23), kPressEnter);
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(screen.Row(row).find("é"), std::string::npos) << row;
    EXPECT_EQ(screen.Row(row).find("├"), std::string::npos) << row;
  }
  EXPECT_EQ(caller.received().find("\xC3\xA9", 10), std::string::npos);  // asked once
  // The answer did not reach the input: the title still waits for its key.
  const size_t mark = caller.Mark();
  clock.WaitUntil(clock.Seconds() + 3);
  EXPECT_FALSE(caller.WaitForBytes(mark, "\x1b", 0.05));
  EXPECT_TRUE(screen.Shows("A timed word-unshuffling game"));
  ASSERT_TRUE(Step(caller, "\r", "high scorer"));
  caller.HangUp();
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CharsetProbeTest,
    ::testing::Combine(::testing::Values(Channel::kStdioPty, Channel::kTelnetSocket),
                       ::testing::Values(ProbeCase{"Utf8Terminal", true, true},
                                         ProbeCase{"Cp437Terminal", false, true},
                                         ProbeCase{"SilentTerminal", false, false})),
    [](const auto& param) {
      return std::string(ChannelName(std::get<0>(param.param))) + std::get<1>(param.param).name;
    });

// The first tmux on PATH, empty when there is none.
std::string Tmux() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// tmux answers the cursor-position report itself, as a UTF-8 terminal.
TEST(CharsetProbeTmuxTest, TmuxIsAUtf8Terminal) {
  const std::string tmux = Tmux();
  if (tmux.empty()) GTEST_SKIP() << "no tmux here";
  GameDir dir;
  WriteRemoteDoorSys(dir);
  auto run = [&](std::vector<std::string> args) {
    tangloom::testing::ChildSetup setup;
    setup.argv = {tmux, "-L", "tangloom", "-f", "/dev/null"};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    setup.directory = dir.path();
    setup.env = {"TMUX_TMPDIR=" + dir.path(), "TMUX="};
    setup.capture = true;
    Child child(setup);
    child.Wait(kStepSeconds);
    return child.out();
  };
  run({"-u", "new-session", "-d", "-x", "80", "-y", "25",
       "exec " + ProgramPath("tangl30") + " --line stdio --console none --charset auto door.cfg"});
  std::string pane;
  for (const double end = Now() + kStepSeconds; Now() < end;) {
    pane = run({"capture-pane", "-p"});
    if (pane.find("Press <ENTER> to Continue") != std::string::npos) break;
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
  run({"kill-server"});
  const std::vector<std::string> rows = Lines(pane);
  ASSERT_GE(rows.size(), 23u) << pane;
  std::string top = "╔";
  for (int i = 0; i < 78; ++i) top += "═";
  EXPECT_EQ(rows[0], top + "╗");
  EXPECT_EQ(RightTrimmed(rows[22]), kPressEnter);
}

// The cells of two renderings that differ.
std::vector<std::pair<int, int>> Differences(const CallerScreen& a, const CallerScreen& b) {
  std::vector<std::pair<int, int>> cells;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const CallerCell x = a.CellAt(row, col), y = b.CellAt(row, col);
      if (x.chars != y.chars || x.fg != y.fg || x.bg != y.bg || x.blink != y.blink) {
        cells.emplace_back(row, col);
      }
    }
  }
  return cells;
}

// Whether (`row`, `col`) lies in a stretch of cells that shows `name`.
bool InNameField(const CallerScreen& screen, const std::string& name, int row, int col) {
  const int length = static_cast<int>(name.size());
  for (int start = std::max(1, col - length + 1); start <= col; ++start) {
    if (screen.Text(row, start, length) == name) return true;
  }
  return false;
}

// One caller named `name` plays and quits; the next one is shown the month's
// leader. What that one sees, and the bulletins.
struct World {
  std::string announcements;  // bytes as the next caller received them
  std::string bulletins[3];
  std::string stored;
};

World PlayAndLook(const std::string& name) {
  GameDir dir;
  World world;
  WriteRemoteDoorSys(dir, name);
  {
    DoorCall first(dir, CallOptions{Channel::kFdSocket, false});
    Caller& caller = first.caller();
    EXPECT_TRUE(ToMenu(caller) && Step(caller, "Q", "TOP TEN LIST?") &&
                Step(caller, "n", "to Continue") && Step(caller, "\r", "reloads."));
    EXPECT_EQ(first.door().Wait(kStepSeconds), 0);
  }
  WriteRemoteDoorSys(dir, "Next Caller");
  DoorCall next(dir, CallOptions{Channel::kFdSocket, false});
  Caller& caller = next.caller();
  EXPECT_TRUE(Step(caller, "", "to Continue"));
  const size_t mark = caller.Mark();
  EXPECT_TRUE(Step(caller, "\r", "to Continue"));
  world.announcements = caller.received().substr(mark);
  caller.HangUp();
  EXPECT_EQ(next.door().Wait(kStepSeconds), 0);
  world.bulletins[0] = dir.Read("highbull.dat");
  world.bulletins[1] = dir.Read("bullcol.ans");
  world.bulletins[2] = dir.Read("bullmono.txt");
  world.stored = dir.Read("tangloom.sco");
  return world;
}

TEST(HostileNameTest, ChangesNoCellOfAnotherCallerNorOfTheBulletinsBeyondItsField) {
  // ESC sequences that would clear, recolour and move, BEL, NUL and DEL.
  // Short enough for the bulletins' name field.
  const std::string hostile = std::string("\x1b[2J\x1b[31;5mE\x07\0\x7f\x1b[H", 18);
  const std::string inUse = "?[2J?[31;5mE????[H";
  const std::string plain(inUse.size(), '#');
  const World bad = PlayAndLook(hostile);
  const World good = PlayAndLook(plain);
  EXPECT_EQ(bad.stored, "100,\"" + inUse + "\"\r\n");

  auto compare = [&](const std::string& badBytes, const std::string& goodBytes, const char* what) {
    SCOPED_TRACE(what);
    CallerScreen badScreen(false), goodScreen(false);
    badScreen.Feed(badBytes);
    goodScreen.Feed(goodBytes);
    EXPECT_TRUE(goodScreen.Shows(plain)) << goodScreen.Text();
    EXPECT_TRUE(badScreen.Shows(inUse)) << badScreen.Text();
    EXPECT_EQ(badScreen.bells(), goodScreen.bells());
    EXPECT_EQ(badScreen.cursorRow(), goodScreen.cursorRow());
    EXPECT_EQ(badScreen.cursorCol(), goodScreen.cursorCol());
    for (const auto& [row, col] : Differences(badScreen, goodScreen)) {
      EXPECT_TRUE(InNameField(goodScreen, plain, row, col)) << "row " << row << " col " << col;
    }
  };
  compare(bad.announcements, good.announcements, "the next caller's announcements");
  compare(bad.bulletins[0], good.bulletins[0], "highbull.dat");
  compare(bad.bulletins[1], good.bulletins[1], "the colour bulletin");
  compare(bad.bulletins[2], good.bulletins[2], "the plain bulletin");
}

}  // namespace
}  // namespace tangloom::e2e
