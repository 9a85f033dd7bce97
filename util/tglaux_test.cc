// The built program, run as the door and the sysop run it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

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

std::string Today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

class ProgramTest : public GameDirTest {
 protected:
  // Runs the program in the game directory; standard output and error go to
  // "out.txt" and "err.txt" outside it. Returns the exit status.
  int RunProgram(const std::vector<std::string>& args) {
    const std::string program = ProgramPath();
    const std::string outPath = dir_ + ".out";
    const std::string errPath = dir_ + ".err";
    pid_t child = fork();
    if (child == 0) {
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = open("/dev/null", O_RDONLY);
      if (out < 0 || err < 0 || in < 0 || chdir(dir_.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>("tglaux")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    out_.str(Slurp(outPath));
    err_.str(Slurp(errPath));
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string Slurp(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      fclose(f);
    }
    return text;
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
  EXPECT_EQ(err_.str(), "File not found\n");
  WriteFile("sysop.cfg", "3\r\n1\r\n2\r\n5\r\nY\r\nbull.ans\r\nbull.txt\r\n");
  EXPECT_EQ(RunProgram({}), 2);
  EXPECT_EQ(err_.str(), "usage: tglaux RESET|TOURNY|BULL\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(RunProgram({"bull", ""}), 2);
}

}  // namespace
}  // namespace tangloom::util
