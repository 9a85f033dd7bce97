// SPDX-License-Identifier: MIT
// The door as a sysop meets it: mistakes on the command line, files that are
// missing or short, one configuration for every node, handles, and the
// sysop's messages kept off the caller's line.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "e2e/caller.h"
#include "e2e/fast_clock.h"
#include "e2e/game_dir.h"
#include "testing/child.h"

namespace tangloom::e2e {
namespace {

using tangloom::testing::ChildRun;
using tangloom::testing::ChildSetup;

constexpr const char* kQuitAtOnce = "\r\rQn\r";
constexpr const char* kUsageLine = "usage: tangl30 [OPTION]... CONFIG[/IRQ]\n";

// "tangl30 --line stdio --console none ARGS" in `cwd` (the game directory
// unless told otherwise), the caller typing `keys` at once. A run still going
// after `seconds` fails the test.
constexpr double kTrapClockSpeed = 50;

ChildRun RunDoor(const GameDir& dir, const std::vector<std::string>& args, const std::string& keys,
                 double seconds = 30, const std::string& cwd = "") {
  ChildSetup setup;
  setup.argv = {ProgramPath("tangl30"), "--line", "stdio", "--console", "none"};
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  setup.directory = cwd.empty() ? dir.path() : cwd;
  setup.input = keys;
  setup.capture = true;
  // The error trap's notice waits seven seconds; they pass in a fraction.
  setup.env = FastClock{kTrapClockSpeed}.Env();
  return tangloom::testing::RunChild(setup, seconds);
}

std::vector<std::string> DoorSysWith(const GameDir& dir, std::map<size_t, std::string> lines) {
  std::vector<std::string> doorSys = Lines(dir.Read("DOOR.SYS"));
  for (const auto& [number, text] : lines) doorSys.at(number - 1) = text;
  return doorSys;
}

std::string Canonical(const std::string& path) {
  return std::filesystem::canonical(path).string();
}

struct Mistake {
  const char* name;
  std::vector<std::string> args;
  std::string firstLine;
};

// Told at once, with the usage, status 2: no error-trap wait, nothing touched.
TEST(SysopCommandLine, MistakesFailAtOnceWithTheUsage) {
  const std::vector<Mistake> mistakes = {
      {"unknown option", {"--bogus", "door.cfg"}, "tangl30: unknown option --bogus\n"},
      {"bad line address",
       {"--line", "stdoi", "door.cfg"},
       "tangl30: bad --line address \"stdoi\" (stdio, fd:N, tcp:HOST:PORT or a device path)\n"},
      {"missing value", {"--dropfile"}, "tangl30: option --dropfile needs a value\n"},
      {"option after the configuration",
       {"door.cfg", "--alias"},
       "tangl30: option --alias after the door configuration\n"},
  };
  for (const Mistake& mistake : mistakes) {
    SCOPED_TRACE(mistake.name);
    GameDir dir;
    const std::string scores = dir.Read("score.dat");
    // Five seconds would be the error trap's wait: the guard fails the test first.
    const ChildRun run = RunDoor(dir, mistake.args, kQuitAtOnce, 4);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, mistake.firstLine.size()), mistake.firstLine);
    EXPECT_NE(run.err.find(kUsageLine), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.Read("score.dat"), scores);
    EXPECT_FALSE(std::filesystem::exists(dir.File("JAMBLN.ERR")));
  }
}

// The trap's texts stay as they were; the line after them names the file.
TEST(SysopErrors, MissingConfigurationIsNamed) {
  GameDir dir;
  const ChildRun run = RunDoor(dir, {"node1.cfg"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "File not found  Aborting.......\n"
            "tangl30: node1.cfg: no such file (the door configuration named on the command "
            "line)\n");
  EXPECT_EQ(Lines(dir.Read("JAMBLN.ERR")).size(), 1u);
}

TEST(SysopErrors, ShortDropFileIsNamedWithItsLength) {
  GameDir dir;
  std::filesystem::create_directories(dir.File("nodes/1"));
  std::vector<std::string> doorSys = Lines(dir.Read("DOOR.SYS"));
  doorSys.resize(31);
  dir.Write("nodes/1/DOOR.SYS", WithCrlf(doorSys));
  const ChildRun run = RunDoor(dir, {"--dropfile", "nodes/1/DOOR.SYS", "door.cfg"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Input Past End  Aborting.......\n"
            "tangl30: nodes/1/DOOR.SYS: 31 lines, a DOOR.SYS has at least 52\n");
}

// One configuration for every node: --dropfile gives the node's drop file.
TEST(SysopOptions, DropfileStandsInForTheConfigurationsFirstLine) {
  GameDir dir;
  std::vector<std::string> config = Lines(dir.Read("door.cfg"));
  config.at(0) = "/nowhere/DOOR.SYS";
  dir.Write("door.cfg", WithCrlf(config));
  std::filesystem::create_directories(dir.File("node2"));
  const std::string nodeDoorSys =
      WithCrlf(DoorSysWith(dir, {{1, "COM1:"}, {10, "Node Two Caller"}}));
  dir.Write("node2/DOOR.SYS", nodeDoorSys);
  const std::string ownDoorSys = dir.Read("DOOR.SYS");

  const ChildRun run = RunDoor(dir, {"--dropfile", "node2/DOOR.SYS", "door.cfg"}, kQuitAtOnce);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(dir.Read("score.dat").find("\"Node Two Caller\""), std::string::npos);
  EXPECT_EQ(Lines(dir.Read("node2/DOOR.SYS")).at(9), "Node Two Caller");
  EXPECT_NE(dir.Read("node2/DOOR.SYS"), nodeDoorSys);  // written back: the minutes left
  EXPECT_EQ(dir.Read("DOOR.SYS"), ownDoorSys);
}

// --dir: the game directory, wherever the BBS starts the door; relative
// names start there.
TEST(SysopOptions, DirNamesTheGameDirectory) {
  GameDir dir;
  TempDir elsewhere;
  const std::string log = dir.Read("tangloom.log");
  const ChildRun run =
      RunDoor(dir, {"--dir", dir.path(), "door.cfg"}, kQuitAtOnce, 30, elsewhere.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(dir.Read("tangloom.log")).size(), Lines(log).size() + 1);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

  const ChildRun missing =
      RunDoor(dir, {"--dir", dir.File("nowhere"), "door.cfg"}, kQuitAtOnce, 4, elsewhere.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tangl30: " + dir.File("nowhere") +
                             ": No such file or directory (--dir names the game directory)\n");
}

struct AliasCase {
  const char* kind;
  std::string config;  // line 1 of the door configuration
  std::string file;
  std::string bytes;
  size_t realNameLine;                    // in the file as written back
  std::string handle = "Captain Handle";  // as scores and log keep it
};

// --alias: the caller's handle in the scores and the log; the BBS gets its
// drop file back with the real name where it was.
TEST(SysopOptions, AliasTakesTheHandleOfDoorSysAndDoor32Sys) {
  GameDir sample;
  const std::vector<AliasCase> cases = {
      {"DOOR.SYS", "DOOR.SYS", "DOOR.SYS",
       WithCrlf(DoorSysWith(sample, {{1, "COM1:"}, {36, "Captain Handle"}})), 10},
      {"DOOR32.SYS", "DOOR32.SYS", "DOOR32.SYS",
       WithCrlf({"2", "-1", "38400", "Mystic 1.12", "1", "Sample Caller", "Captain Handle", "100",
                 "60", "1", "1"}),
       6},
      // A handle is shown to other callers like a name: no live control bytes.
      {"DOOR.SYS, hostile handle", "DOOR.SYS", "DOOR.SYS",
       WithCrlf(DoorSysWith(sample, {{1, "COM1:"}, {36, "Cap\x1b[2Jtain\a"}})), 10, "Cap?[2Jtain?"},
  };
  for (const AliasCase& c : cases) {
    SCOPED_TRACE(c.kind);
    GameDir dir;
    std::vector<std::string> config = Lines(dir.Read("door.cfg"));
    config.at(0) = c.config;
    dir.Write("door.cfg", WithCrlf(config));
    dir.Write(c.file, c.bytes);
    const ChildRun run = RunDoor(dir, {"--alias", "door.cfg"}, kQuitAtOnce);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(dir.Read("score.dat").find("\"" + c.handle + "\",\"" + Today() + "\",100"),
              std::string::npos);
    EXPECT_EQ(dir.Read("score.dat").find("Sample Caller"), std::string::npos);
    EXPECT_EQ(Lines(dir.Read("tangloom.log")).back().substr(0, c.handle.size() + 1),
              c.handle + " ");
    EXPECT_EQ(Lines(dir.Read(c.file)).at(c.realNameLine - 1), "Sample Caller");
  }
}

// A last-call date that is no date goes back as it came.
TEST(SysopDropFiles, NeverIsWrittenBackAsRead) {
  GameDir dir;
  dir.Write("DOOR.SYS", WithCrlf(DoorSysWith(dir, {{17, "Never."}})));
  const ChildRun run = RunDoor(dir, {"door.cfg"}, kQuitAtOnce);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(dir.Read("DOOR.SYS")).at(16), "Never.");
}

// One pty for standard input, output and error, as ENiGMA's stdio doors
// have it: the sysop's messages go to tangloom.err, never to the caller.
TEST(SysopMessages, StandardErrorOnTheLineGoesToTheGameDirectory) {
  GameDir dir;
  std::filesystem::remove(dir.File("sysop.cfg"));
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  ChildSetup spawn{.argv = {ProgramPath("tangl30"), "--line", "stdio", "door.cfg"},
                   .directory = dir.path()};
  for (int fd : {0, 1, 2}) spawn.fds.emplace_back(fd, slave);
  spawn.controllingTerminal = true;
  Child door = Spawn(spawn);
  close(slave);
  Caller caller(master, false, false);
  EXPECT_EQ(door.Wait(kStepSeconds), 1);
  caller.WaitClosed(1);
  EXPECT_EQ(caller.received().find("File not found"), std::string::npos) << caller.received();
  EXPECT_EQ(caller.received().find("tangl30:"), std::string::npos);
  EXPECT_EQ(dir.Read("tangloom.err"),
            "File not found\ntangl30: sysop.cfg: no such file in " + Canonical(dir.path()) +
                " (start the door in its game directory or give --dir)\n");
}

// A BBS that sends a second hang-up notice while the door ends: the call
// still ends as a lost carrier, with status 0, not killed by the signal.
TEST(SysopSignals, HangUpsWhileEndingAreIgnored) {
  GameDir dir;
  dir.Write("DOOR.SYS", WithCrlf(DoorSysWith(dir, {{1, "COM1:"}})));
  ChildSetup setup;
  setup.argv = {ProgramPath("tangl30"), "--line", "stdio", "--console", "none", "door.cfg"};
  setup.directory = dir.path();
  setup.input = "";  // the caller stays on the line, typing nothing
  setup.capture = true;
  tangloom::testing::Child door(setup);
  // Wait for the title screen's prompt, then hang up again and again.
  for (int i = 0; i < 500 && door.out().find("ENTER") == std::string::npos; ++i) {
    door.Wait(0.01);
  }
  // Hang-up notices without a pause, from the first to the door's end.
  const pid_t pid = door.pid();
  tangloom::testing::Child notices = tangloom::testing::Child::Fork([pid] {
    while (kill(pid, SIGHUP) == 0) {
    }
    return 0;
  });
  const std::optional<int> status = door.Wait(kStepSeconds);
  notices.Kill();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << door.err();
  EXPECT_NE(door.err().find("Carrier lost"), std::string::npos) << door.err();
}

}  // namespace
}  // namespace tangloom::e2e
