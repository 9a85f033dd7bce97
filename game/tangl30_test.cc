// The built door program, run on a copy of the sample installation with the
// caller on standard input and output and the built utility as its child.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/testing/fakes.h"

namespace tangloom::game::testing {
namespace {

using tangloom::testing::Crlf;
using tangloom::testing::TempDir;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs tangl30 with `args` in `directory`, the caller typing `keys` at once
// and staying on the line until the program ends.
Outcome RunDoor(const std::vector<std::string>& args, const std::string& keys,
                const std::string& directory) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const std::string utilityDir = std::filesystem::path(TGLAUX_PROGRAM).parent_path().string();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(directory.c_str()) != 0) _exit(97);
    setenv("PATH", (utilityDir + ":/usr/bin:/bin").c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(TANGL30_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TANGL30_PROGRAM, argv.data());
    _exit(96);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  if (!keys.empty() &&
      write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "keys not written";
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0) {
    // A guard against a door left waiting by a broken test, not a pause.
    if (poll(fds, 2, 30000) <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "the door did not end";
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class DoorProgramTest : public ::testing::Test {
 protected:
  DoorProgramTest() {
    const char* source = std::getenv("TANGLOOM_SOURCE_DIR");
    std::filesystem::copy(std::string(source ? source : SOURCE_DIR) + "/sample", dir.path(),
                          std::filesystem::copy_options::recursive);
    doorSys = dir.Read("DOOR.SYS");
  }

  Outcome Call(const std::string& keys) {
    return RunDoor({"--line", "stdio", "--console", "none", "door.cfg"}, keys, dir.path());
  }

  static bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  TempDir dir;
  std::string doorSys;
};

TEST_F(DoorProgramTest, QuitAtTheMenuOnTheSampleInstallation) {
  const Outcome call = Call("\r\rQn\r");
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_TRUE(Holds(call.out, "Would you like to see the TOP TEN LIST?"));
  EXPECT_TRUE(Holds(call.out, "Thank you for using "));
  EXPECT_TRUE(Holds(dir.Read("score.dat"), "\"Sample Caller\","));
  EXPECT_TRUE(Holds(dir.Read("tangloom.log"), "Sample Caller entered the game at "));
  // The utility ran after the game.
  EXPECT_TRUE(Holds(dir.Read("highbull.dat"), "Sample Caller"));
  EXPECT_TRUE(dir.Exists("bullmono.txt"));
  EXPECT_NE(dir.Read("DOOR.SYS"), doorSys);  // written back
}

TEST_F(DoorProgramTest, SolvedWordIsStored) {
  dir.Write("sysop.cfg", Crlf("1\n1\n1\n12\nN\nbullcol.ans\nbullmono.txt\n"));
  dir.Write("WORD1.TXT", Crlf("\"OCARINA\",\"WIND\"\n"));
  const Outcome call = Call("\r\rNocarina\r\rn\r");
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_TRUE(Holds(call.out, "CORRECT!"));
  EXPECT_TRUE(Holds(dir.Read("score.dat"), "\"Sample Caller\","));
  EXPECT_TRUE(Holds(dir.Read("score.dat"), ",135\r\n"));
  EXPECT_EQ(dir.Read("tangloom.sco"), "135,\"Sample Caller\"\r\n");
}

TEST_F(DoorProgramTest, FirstCallOfTheDayBuildsTheTournamentList) {
  dir.Write("sysop.cfg", Crlf("3\n5\n100\n12\nY\nbullcol.ans\nbullmono.txt\n"));
  const Outcome call = Call("\r\rQn\r");
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_TRUE(Holds(call.out, "TOURNAMENT PLAY is selected!!!"));
  const std::string list = dir.Read("tourny.txt");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3);
  EXPECT_NE(dir.Read("tdate.dat"), Crlf("\"01-01-90\"\n"));
}

TEST_F(DoorProgramTest, MissingGameFileStopsWithItsFailure) {
  std::filesystem::remove(dir.path() + "/sysop.cfg");
  const Outcome call = Call("\r\r");
  EXPECT_EQ(call.status, 1);
  EXPECT_EQ(call.err, "File not found\n");
  EXPECT_EQ(dir.Read("DOOR.SYS"), doorSys);
  EXPECT_FALSE(Holds(call.out, "Thank you for using "));
}

TEST_F(DoorProgramTest, OptionsAndUsage) {
  Outcome version = RunDoor({"--version"}, "", dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(Holds(version.out, "v3.0"));
  Outcome help = RunDoor({"--help"}, "", dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Holds(help.out, "usage: tangl30 [OPTION]... CONFIG[/IRQ]"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus", "door.cfg"},
                                               {"--line"},
                                               {"--line", "fd:x", "door.cfg"}}) {
    Outcome bad = RunDoor(args, "", dir.path());
    EXPECT_EQ(bad.status, 2) << args[0];
    EXPECT_TRUE(Holds(bad.err, "usage: tangl30")) << bad.err;
    EXPECT_EQ(bad.out, "");
  }
}

}  // namespace
}  // namespace tangloom::game::testing
