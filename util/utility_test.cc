// SPDX-License-Identifier: MIT
#include "util/utility.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "util/test_support.h"

namespace tangloom::util {
namespace {

// A directory in which every mode can run, leaving one mark each:
// RESET "tdate.dat", TOURNY "tourny.txt", BULL "highbull.dat".
class EntryTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    // Two puzzles, one list, one record in it: with a single list TOURNY needs no word file but
    // the one written below.
    WriteFile("sysop.cfg", "2\r\n1\r\n1\r\n12\r\nY\r\nbull.ans\r\nbull.txt\r\n");
    WriteFile("word1.txt", "\"WORD\",\"CAT\"\r\n");
    std::string scores = "10\r\n";
    for (int i = 0; i < 10; ++i) scores += "\"Nobody\",\"12-21-2024\",\"0\"\r\n";
    WriteFile("score.dat", scores);
    WriteFile("tangloom.mon", "0,\"Sysop\"\r\n");
  }

  // Names the mode whose mark is present. The three flags are added as 0 or 1, so a run that left
  // no mark, or marks of two modes, cannot pass for any single mode.
  std::string ModeRun() {
    const bool reset = Exists("tdate.dat");
    const bool tourny = Exists("tourny.txt");
    const bool bull = Exists("highbull.dat");
    if (reset + tourny + bull != 1) return "none or several";
    return reset ? "RESET" : tourny ? "TOURNY" : "BULL";
  }
};

TEST_F(EntryTest, ModeWordIgnoresLetterCaseAndLeadingBlanks) {
  struct Case {
    std::vector<std::string> args;
    std::string mode;
  };
  const std::vector<Case> cases = {
      {{"reset"}, "RESET"},   {{"Reset"}, "RESET"}, {{"RESET"}, "RESET"}, {{"", "reSet"}, "RESET"},
      {{"tourny"}, "TOURNY"}, {{"  Bull"}, "BULL"}, {{"BULL"}, "BULL"},
  };
  for (const Case& c : cases) {
    // Marks of the case before must go, or ModeRun() would find several. Removing a file that is
    // not there is no error.
    for (const char* mark : {"tdate.dat", "tourny.txt", "highbull.dat"}) {
      std::filesystem::remove(PathOf(mark));
    }
    EXPECT_EQ(Run(c.args), 0) << c.args.back();
    EXPECT_EQ(ModeRun(), c.mode) << c.args.back();
  }
}

TEST_F(EntryTest, WordThatSelectsNothingPrintsUsage) {
  // Near misses: trailing blanks are kept, so "bull " fails, and so does "bull" followed by an
  // empty argument; "re" and "set" join to "RE SET"; a tab or carriage return is not trimmed like
  // a blank.
  const std::vector<std::vector<std::string>> cases = {
      {}, {""}, {"bull "}, {"bull", ""}, {"BULLS"}, {"re", "set"}, {"\tRESET"}, {"RESET\r"},
  };
  const auto before = Snapshot();
  for (const auto& args : cases) {
    out_.str("");
    err_.str("");
    EXPECT_EQ(Run(args), 2);
    EXPECT_EQ(err_.str(), "usage: tglaux RESET|TOURNY|BULL|CHECK|HTML PATH\n");
    EXPECT_EQ(out_.str(), "");
    // The configuration here is a good one, so an unchanged directory shows that no mode was
    // started by mistake.
    EXPECT_EQ(Snapshot(), before);
  }
}

// Asked about itself, the program needs no game directory and touches none.
TEST_F(EntryTest, HelpAndVersionAnswerOnStandardOutput) {
  // Without the configuration every other mode word would stop with a file error, so a status of 0
  // shows that the answer comes before it is read.
  std::filesystem::remove(PathOf("sysop.cfg"));
  const auto before = Snapshot();
  ASSERT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(out_.str().rfind("usage: tglaux RESET|TOURNY|BULL|CHECK|HTML PATH\n", 0), 0u)
      << out_.str();
  EXPECT_NE(out_.str().find("history/YYYY-MM.dat"), std::string::npos);
  out_.str("");
  ASSERT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "tglaux 3.0\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Snapshot(), before);
  // Not alone, or not exact, they are no mode words.
  EXPECT_EQ(Run({"--help", "reset"}), 2);
  // The options are compared exactly, unlike mode words, which may be in any letter case.
  EXPECT_EQ(Run({"--HELP"}), 2);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(EntryTest, ConfigurationIsReadFirstForEveryWord) {
  struct Case {
    std::string config;  // empty: no file
    std::string message;
  };
  // The second configuration lacks its seventh and last line, so reading it runs past the end of
  // the file.
  const std::vector<Case> configs = {
      {"", "File not found\n"},
      {"2\r\n1\r\n1\r\n12\r\nY\r\nbull.ans\r\n", "Input past end of file\n"},
  };
  // CHECK is left out because it reports a bad configuration in its own output. HTML needs its
  // path here, or it would be a usage error with status 2.
  const std::vector<std::vector<std::string>> words = {
      {"reset"}, {"tourny"}, {"bull"}, {"html", "page.htm"}};
  for (const Case& c : configs) {
    // The file is removed for each case, so that an empty `config` really means no file.
    std::filesystem::remove(PathOf("sysop.cfg"));
    if (!c.config.empty()) WriteFile("sysop.cfg", c.config);
    const auto before = Snapshot();
    for (const auto& args : words) {
      err_.str("");
      EXPECT_EQ(Run(args), 1);
      EXPECT_EQ(WithoutSysopLine(err_.str()), c.message);
      // Nothing is written even by modes that would fail later anyway: the configuration stops
      // them first.
      EXPECT_EQ(Snapshot(), before);
    }
  }
}

// A word that selects nothing is a usage error wherever it is run: no game
// directory is needed to say so.
TEST_F(EntryTest, WordThatSelectsNothingNeedsNoGameDirectory) {
  std::filesystem::remove(PathOf("sysop.cfg"));
  const auto before = Snapshot();
  // Besides unknown words these are incomplete or contradictory options: HTML without a path, a
  // directory without a mode, "--dir" with no value or an empty one, two directories for CHECK in
  // either form, and "--dir" given twice. Each must give status 2, not the 1 of a missing
  // configuration.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"chek"},
                                             {"html"},
                                             {"--dir", "."},
                                             {"--dir"},
                                             {"--dir="},
                                             {"check", "a", "b"},
                                             {"--dir", ".", "check", "."},
                                             {"--dir", ".", "--dir", ".", "bull"}}) {
    err_.str("");
    EXPECT_EQ(Run(args), 2) << args.size();
    EXPECT_EQ(err_.str(), "usage: tglaux RESET|TOURNY|BULL|CHECK|HTML PATH\n");
    EXPECT_EQ(Snapshot(), before);
  }
}

// "--dir DIR" names the game directory for every mode; "check DIR" too.
TEST_F(EntryTest, DirectoryGivenForEveryMode) {
  const std::string game = dir_ + "/game";
  std::filesystem::create_directory(game);
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    // Passes over the new "game" directory itself, so only the files written by the set-up are
    // moved.
    if (entry.is_regular_file()) {
      std::filesystem::rename(entry.path(), game + "/" + entry.path().filename().string());
    }
  }
  // Taken after the move. The modes below write into "game" and this must still match, so it
  // covers only what lies beside that directory.
  const auto before = Snapshot();
  struct Case {
    std::vector<std::string> args;
    std::string written;  // a file the mode writes in the game directory
  };
  // The option is tried before and after the mode word, in both spellings, and with a relative and
  // an absolute directory. The relative path for HTML must end up in the game directory too.
  const std::vector<Case> cases = {
      {{"--dir", "game", "reset"}, "tangloom.log"},
      {{"--dir", "game", "tourny"}, "tourny.txt"},
      {{"bull", "--dir=game"}, "highbull.dat"},
      {{"--dir", game, "html", "page.htm"}, "page.htm"},
  };
  for (const Case& c : cases) {
    // A file left by the set-up or an earlier case would prove nothing, so it is removed and must
    // come back.
    std::filesystem::remove(game + "/" + c.written);
    err_.str("");
    EXPECT_EQ(Run(c.args), 0) << c.args.back() << err_.str();
    EXPECT_TRUE(std::filesystem::exists(game + "/" + c.written)) << c.written;
    EXPECT_EQ(Snapshot(), before) << c.written;  // nothing beside the directory
  }
  // The directory as a second word and as an option must lead to the same report; the mode word is
  // matched in any letter case here as well.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", "game"}, {"--dir", "game", "Check"}, {"CHECK", game}}) {
    out_.str("");
    EXPECT_EQ(Run(args), 1) << args.back();  // no categories in this directory
    EXPECT_TRUE(out_.str().starts_with("tangloom.cat: error: missing")) << out_.str();
  }
  // Here there is no game at all.
  out_.str("");
  // The game files now lie one level down, so the starting directory holds none of them. CHECK
  // says so in one error instead of listing each missing file.
  EXPECT_EQ(Run({"check"}), 1);
  EXPECT_EQ(out_.str(), dir_ +
                            ": error: not a game directory: none of the game's files (sysop.cfg, "
                            "score.dat, tangloom.sco, WORD1.TXT ...) is there; run tglaux check in "
                            "the directory the door plays in, or give it as tglaux check DIR\n"
                            "1 error, 0 warnings: " +
                            dir_ + " is not a game directory\n");
  out_.str("");
  // A directory that does not exist gets a message of its own. The relative name is taken from the
  // starting directory, so the full path appears in the text.
  EXPECT_EQ(Run({"check", "nowhere"}), 1);
  EXPECT_EQ(out_.str(), dir_ + "/nowhere: error: not a directory; give the game directory\n" +
                            "1 error, 0 warnings: " + dir_ + "/nowhere is not a game directory\n");
}

TEST_F(EntryTest, FixedClockOverloadWorksInTheCurrentDirectory) {
  // This overload takes no directory, so the test has to move the whole process. The old place is
  // remembered and restored before any expectation is checked, since later tests share the
  // process.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunUtility({"reset"}, TestDay(), out, err, false);
  std::filesystem::current_path(home);
  EXPECT_EQ(status, 0);
  // The date comes from the reading passed in, not from the system clock.
  EXPECT_EQ(ReadFile("tangloom.log"), "Log file reset on           12-21-2024\r\n");
  // A missing screen file is reported but does not change the status, which stays 0.
  EXPECT_EQ(err.str(), "File not found - scr005.dat\n");
}

}  // namespace
}  // namespace tangloom::util
