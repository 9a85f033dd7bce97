// SPDX-License-Identifier: MIT
// The built program, run as the door and the sysop run it.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/child.h"
#include "util/test_support.h"

namespace tangloom::util {
namespace {

std::string ProgramPath() {
  return tangloom::testing::ProgramPath("tglaux");
}

using tangloom::testing::Today;

class ProgramTest : public GameDirTest {
 protected:
  // Runs the program in the game directory with its standard output and
  // error captured. Returns the exit status.
  int RunProgram(const std::vector<std::string>& args) {
    tangloom::testing::ChildSetup setup;
    setup.argv = {ProgramPath()};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    setup.name = "tglaux";
    setup.directory = dir_;
    const tangloom::testing::ChildRun run = tangloom::testing::RunChild(setup);
    out_.str(run.out);
    err_.str(run.err);
    return run.status;
  }
};

TEST_F(ProgramTest, ResetThenTournyThenBull) {
  WriteFile("sysop.cfg", "3\r\n1\r\n2\r\n5\r\nY\r\nbull.ans\r\nbull.txt\r\n");
  WriteFile("scr005.dat", "RESET SCREEN\r\n");
  WriteFile("WORD1.TXT", "\"APPLE\",\"FRUIT\"\r\n\"BANANA\",\"FRUIT\"\r\n");

  ASSERT_EQ(RunProgram({"Reset"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "RESET SCREEN\r\n\n");  // not a terminal: no clearing
  EXPECT_EQ(ReadFile("tdate.dat"), "\"01-01-90\"\r\n");
  const std::string scores = ReadFile("score.dat");
  EXPECT_EQ(scores.find("\"Nobody\",\"" + Today() + "\",\"0\"\r\n"), 4u) << scores;

  ASSERT_EQ(RunProgram({"tourny"}), 0);
  EXPECT_EQ(err_.str(), "File not found - scr007.dat\n");
  EXPECT_EQ(out_.str(), " 1 \n 33 \n 2 \n 66 \n 3 \n 100 \n");
  const std::string list = ReadFile("tourny.txt");
  int records = 0;
  for (size_t start = 0, end; (end = list.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string record = list.substr(start, end - start);
    EXPECT_TRUE(record == "\"APPLE\",\"FRUIT\"" || record == "\"BANANA\",\"FRUIT\"") << record;
    ++records;
  }
  EXPECT_EQ(records, 3);
  EXPECT_EQ(list.back(), '\n');

  ASSERT_EQ(RunProgram({"bull"}), 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(ReadFile("highbull.dat"), ReadFile("bull.ans"));
  EXPECT_EQ(ReadFile("highbull.dat").substr(0, 19), "\x1b[40m\x1b[2J\x1b[2H\r\n\x1b[3H");
  EXPECT_NE(ReadFile("bull.txt").find("   Nobody"), std::string::npos);
}

TEST_F(ProgramTest, StatusTellsWhatHappened) {
  EXPECT_EQ(RunProgram({"bull"}), 1);
  // The complaint, then the line for the sysop's log with the likely fix.
  EXPECT_EQ(err_.str(), "File not found\ntglaux: sysop.cfg: no such file in " +
                            std::filesystem::canonical(dir_).string() +
                            " (run tglaux in the game directory)\n");
  WriteFile("sysop.cfg", "3\r\n1\r\n2\r\n5\r\nY\r\nbull.ans\r\nbull.txt\r\n");
  EXPECT_EQ(RunProgram({}), 2);
  EXPECT_EQ(err_.str(), "usage: tglaux RESET|TOURNY|BULL|CHECK|HTML PATH\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(RunProgram({"bull", ""}), 2);
}

// On a terminal the program asks the locale which character set it speaks.
TEST_F(ProgramTest, TerminalGetsTheScreenInTheLocalesCharacterSet) {
  WriteFile("sysop.cfg", "3\r\n1\r\n2\r\n5\r\nY\r\nbull.ans\r\nbull.txt\r\n");
  WriteFile("scr005.dat", "\x1b[1;1H\xC9\xCD\xBB\x1b[9;1H\r\n");
  struct Case {
    std::string locale;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {"C.UTF-8", "\x1b[1;1H\u2554\u2550\u2557\x1b[9;1H\r\n"},
      {"C", "\x1b[1;1H\xC9\xCD\xBB\x1b[9;1H\r\n"},
  };
  for (const Case& c : cases) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    tangloom::testing::ChildSetup setup;
    setup.argv = {ProgramPath(), "reset"};
    setup.directory = dir_;
    setup.env = {"LC_ALL=" + c.locale};
    setup.fds = {{1, slave}};
    tangloom::testing::Child child(setup);
    EXPECT_EQ(child.Wait(30), 0) << c.locale;
    // Read while the test still holds the terminal: a pty whose last slave
    // closed may throw away what it held.
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
    close(slave);
    close(master);
    // The pty turns each line feed into CR LF; the cursor ends on row 11,
    // below the screen's last line and the empty line after it.
    EXPECT_EQ(seen, "\x1b[2J\x1b[H" + c.screen.substr(0, c.screen.size() - 2) + "\r\r\n\r\n")
        << c.locale;
  }
}

}  // namespace
}  // namespace tangloom::util
