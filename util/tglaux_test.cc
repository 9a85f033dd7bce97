// The built program, run as the door and the sysop run it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/child.h"
#include "util/test_support.h"

namespace tangloom::util {
namespace {

std::string ProgramPath() {
  if (const char* build = std::getenv("TANGLOOM_BUILD_DIR")) {
    return std::string(build) + "/bin/tglaux";
  }
  // Run by hand: the program is built beside the tests.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tglaux").string();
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

  const std::string before = Today();
  ASSERT_EQ(RunProgram({"Reset"}), 0) << err_.str();
  const std::string after = Today();
  EXPECT_EQ(out_.str(), "RESET SCREEN\r\n\n");  // not a terminal: no clearing
  EXPECT_EQ(ReadFile("tdate.dat"), "\"01-01-90\"\r\n");
  const std::string scores = ReadFile("score.dat");
  EXPECT_TRUE(scores.find("\"Nobody\",\"" + before + "\",\"0\"\r\n") == 4 ||
              scores.find("\"Nobody\",\"" + after + "\",\"0\"\r\n") == 4)
      << scores;

  ASSERT_EQ(RunProgram({"tourny"}), 0);
  EXPECT_EQ(err_.str(), "Could Not Find tourny.txt\nFile not found - scr007.dat\n");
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
  EXPECT_EQ(err_.str(), "usage: tglaux RESET|TOURNY|BULL\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(RunProgram({"bull", ""}), 2);
}

}  // namespace
}  // namespace tangloom::util
