#include "util/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/sample_game.h"
#include "util/test_support.h"

namespace tangloom::util {
namespace {

const char* const kConfig = "10\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n";
const char* const kList1 = "\"APPLE\",\"FRUIT\"\r\n\"ROBIN\",\"BIRD\"\r\n\"TROUT\",\"FISH\"\r\n";
const char* const kList2 = "\"OAKTREE\",\"TREE\"\r\nTULIP,FLOWER\r\n\"VIOLIN\",\"Instrument\"\r\n";

std::string Categories() {
  std::string text;
  const char* names[] = {"FRUIT", "BIRD", "FISH", "TREE", "FLOWER"};
  for (int i = 0; i < 19; ++i) text += "\"" + std::string(names[i % 5]) + "\"\r\n";
  return text + "\"INSTRUMENT\"\r\n";
}

// A small game directory in which nothing is wrong.
class CheckTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    WriteFile("sysop.cfg", kConfig);
    WriteFile("WORD1.TXT", kList1);
    WriteFile("WORD2.TXT", kList2);
    WriteFile("tangloom.cat", Categories());
    std::string scores = "10\r\n";
    for (int i = 0; i < 10; ++i) scores += "\"Nobody\",\"12-21-2024\",\"0\"\r\n";
    WriteFile("score.dat", scores);
    WriteFile("tangloom.sco", "100,\"Sysop\"\r\n");
    WriteFile("tangloom.mon", "0,\"Sysop\"\r\n");
    WriteFile("tangloom.log", "");
    for (const char* name :
         {"scr001.dat", "scr003.dat", "scr004.dat", "scr005.dat", "scr006.dat", "scr007.dat",
          "tangloom.hlp", "bull.ans", "bull.txt", "highbull.dat"}) {
      WriteFile(name, "x\r\n");
    }
  }

  int Check() {
    out_.str("");
    return RunCheck(GameDir(dir_), out_);
  }
};

TEST_F(CheckTest, SoundDirectoryGivesOnlyTheSummary) {
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(out_.str(),
            "2 lists, 6 words, 6 playable, 6 categories\n"
            "0 errors, 0 warnings: the game directory would run\n");
}

TEST_F(CheckTest, EachProblemNamedWithFileAndLine) {
  struct Case {
    const char* what;
    const char* file;
    std::optional<std::string> bytes;  // none: the file is removed
    std::string finding;               // one line of the report
    int status;
  };
  const std::vector<Case> cases = {
      {"no lists", "sysop.cfg", "10\r\n0\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       "sysop.cfg:2: error: ListCount (how many word lists WORD1.TXT ... are in use) is 0; it "
       "must be at least 1",
       1},
      {"no records", "sysop.cfg", "10,2\r\n-1\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       "sysop.cfg:2: error: WordsPerList (records drawn from each list: 1 to this number) is -1; "
       "it must be at least 1",
       1},
      {"month 13", "sysop.cfg", "10\r\n2\r\n3\r\n13\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       "sysop.cfg:4: error: ResetMonth (the month, 1 to 12, of the last monthly reset) is 13; the "
       "scores would never be reset",
       1},
      {"no puzzles", "sysop.cfg", "0\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       "sysop.cfg:1: warning: PuzzlesPerGame (puzzles in one game, also the words of the daily "
       "tournament list) is 0; 0 or less plays 10 puzzles",
       0},
      {"odd flag", "sysop.cfg", "10\r\n2\r\n3\r\n12\r\nX\r\nbull.ans\r\nbull.txt\r\n",
       "sysop.cfg:5: warning: TournamentFlag (Y: tournament play; N: normal play without the "
       "daily list) is \"X\"; it plays normally and still draws the daily list",
       1},  // and then "tdate.dat" is missing
      {"short config", "sysop.cfg", "10,2,3\r\n12\r\n",
       "sysop.cfg:2: error: holds 4 values of the 7 the game reads (Input past end of file)", 1},
      {"no config", "sysop.cfg", std::nullopt,
       "sysop.cfg: error: missing; the door and the utility read it first", 1},
      {"huge WordsPerList", "sysop.cfg", "10\r\n2\r\n1e30\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       "WORD2.TXT:3: error: ends after 3 records; WordsPerList draws up to record 1000000000, and "
       "a draw past the end stops the game (Input past end of file)",
       1},
      {"short list", "WORD2.TXT", "\"OAKTREE\",\"TREE\"\r\n\"TULIP\",\"FLOWER\"\r\n",
       "WORD2.TXT:2: error: ends after 2 records; WordsPerList draws up to record 3, and a draw "
       "past the end stops the game (Input past end of file)",
       1},
      {"one field", "WORD1.TXT", "\"APPLE\",\"FRUIT\"\r\n\"ROBIN\"\r\n\"TROUT\",\"FISH\"\r\n",
       "WORD1.TXT:2: error: holds 1 field; a record is two text fields, the word and its category",
       1},
      {"three fields", "WORD1.TXT", "APPLE,FRUIT\nROBIN,BIRD,RED\nTROUT,FISH\n",
       "WORD1.TXT:2: error: holds 3 fields; a record is two text fields, the word and its "
       "category",
       1},
      {"empty line", "WORD1.TXT", "APPLE,FRUIT\r\n\r\nTROUT,FISH\r\n",
       "WORD1.TXT:2: error: holds 1 field; a record is two text fields, the word and its category",
       1},
      {"too short", "WORD1.TXT",
       "\"APPLE\",\"FRUIT\"\r\n\"EMU\",\"BIRD\"\r\n\"TROUT\",\"FISH\"\r\n",
       "WORD1.TXT:2: warning: \"EMU\" has 3 characters; the game plays only words of 4 to 12 and "
       "always skips it",
       0},
      {"too long", "WORD1.TXT", "APPLE,FRUIT\r\nROBIN,BIRD\r\nRAINBOW TROUT,FISH\r\n",
       "WORD1.TXT:3: warning: \"RAINBOW TROUT\" has 13 characters; the game plays only words of 4 "
       "to 12 and always skips it",
       0},
      {"lower case", "WORD1.TXT", "APPLE,FRUIT\r\nRobin,BIRD\r\nTROUT,FISH\r\n",
       "WORD1.TXT:2: warning: \"Robin\" holds a lower-case letter; no answer can match it", 0},
      {"nothing playable", "WORD1.TXT", "FIG,FRUIT\r\nEMU,BIRD\r\nEEL,FISH\r\n",
       "WORD1.TXT: error: no word of the list is playable; the game draws again for ever", 1},
      {"duplicate across", "WORD2.TXT", "OAKTREE,TREE\r\nTULIP,FLOWER\r\nROBIN,BIRD\r\n",
       "WORD2.TXT:3: warning: \"ROBIN\" also stands in WORD1.TXT line 2", 0},
      {"duplicate within", "WORD1.TXT", "APPLE,FRUIT\r\nROBIN,BIRD\r\nAPPLE,FRUIT\r\n",
       "WORD1.TXT:3: warning: \"APPLE\" also stands in WORD1.TXT line 1", 0},
      {"anagram in the same category", "WORD2.TXT",
       "OAKTREE,TREE\r\nTULIP,FLOWER\r\nLIPUT,Flower\r\n",
       "WORD2.TXT:3: warning: \"LIPUT\" has the letters and the category of \"TULIP\" (WORD2.TXT "
       "line 2); a caller cannot tell which answer counts",
       0},
      {"missing list", "WORD2.TXT", std::nullopt,
       "WORD2.TXT: error: missing; the game draws its words from it", 1},
      {"category no word has", "tangloom.cat", "\"PLANET\"\r\n" + Categories(),
       "tangloom.cat:1: warning: no word in the lists in use carries the category \"PLANET\"; its "
       "bonus is never paid",
       0},
      {"lower-case category", "tangloom.cat", "\"Fruit\",\"BIRD\"\r\n" + Categories(),
       "tangloom.cat:1: warning: \"Fruit\" holds a lower-case letter; it never matches", 0},
      {"19 categories", "tangloom.cat", Categories().substr(0, Categories().rfind("\"INS")),
       "tangloom.cat:19: error: holds 19 categories; the game reads 20 and stops when there are "
       "fewer",
       1},
      {"short score table", "score.dat", "10\r\n\"Nobody\",\"12-21-2024\",\"0\"\r\n",
       "score.dat:2: error: holds fewer records than its count says (Input past end of file)", 1},
      {"missing leader", "tangloom.sco", std::nullopt,
       "tangloom.sco: error: missing; a month's best score and name", 1},
      {"missing screen", "scr004.dat", std::nullopt,
       "scr004.dat: warning: missing; the screen stays empty where it would show", 0},
      {"bulletin not yet written", "bull.txt", std::nullopt,
       "bull.txt: note: not there yet; tglaux bull writes it", 0},
      {"bulletin directory missing", "sysop.cfg",
       "10\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\nnowhere/bull.txt\r\n",
       "nowhere/bull.txt: error: the running user cannot create this file in \"" + dir_ +
           "/nowhere\"",
       1},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.bytes) {
      WriteFile(c.file, *c.bytes);
    } else {
      std::filesystem::remove(PathOf(c.file));
    }
    EXPECT_EQ(Check(), c.status) << c.what << "\n" << out_.str();
    const std::string report = out_.str();
    EXPECT_TRUE(report.starts_with(c.finding + "\n") ||
                report.find("\n" + c.finding + "\n") != std::string::npos)
        << c.what << "\n"
        << report;
    EXPECT_TRUE(report.ends_with(c.status == 0 ? ": the game directory would run\n"
                                               : ": the game directory would not run\n"))
        << c.what << "\n"
        << report;
  }
}

TEST_F(CheckTest, ModeWordSelectsItBeforeTheConfigurationIsRead) {
  std::filesystem::remove(PathOf("sysop.cfg"));
  EXPECT_EQ(Run({" Check"}), 1);
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(
      out_.str().starts_with("sysop.cfg: error: missing; the door and the utility read it "
                             "first\n"))
      << out_.str();
  WriteFile("sysop.cfg", kConfig);
  out_.str("");
  EXPECT_EQ(Run({"CHECK"}), 0);
  EXPECT_TRUE(out_.str().ends_with("0 errors, 0 warnings: the game directory would run\n"));
}

TEST_F(CheckTest, FilesTheUserCannotWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes every file";
  chmod(PathOf("score.dat").c_str(), 0444);
  EXPECT_EQ(Check(), 1);
  EXPECT_NE(out_.str().find("score.dat: error: the running user cannot write this file, which the "
                            "programs rewrite\n"),
            std::string::npos)
      << out_.str();
  chmod(PathOf("score.dat").c_str(), 0644);
  chmod(dir_.c_str(), 0555);
  EXPECT_EQ(Check(), 1);
  chmod(dir_.c_str(), 0755);
  EXPECT_TRUE(out_.str().starts_with(
      dir_ + ": error: the running user cannot create files in the game directory"))
      << out_.str();
}

TEST_F(CheckTest, SingleListAndListCountAbove50) {
  WriteFile("sysop.cfg", "10\r\n1\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n");
  std::filesystem::rename(PathOf("WORD1.TXT"), PathOf("word1.txt"));
  EXPECT_EQ(Check(), 0) << out_.str();
  EXPECT_NE(out_.str().find("\n1 list, 3 words, 3 playable, 3 categories\n"), std::string::npos)
      << out_.str();

  WriteFile("sysop.cfg", "10\r\n60\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n");
  for (int n = 1; n <= 50; ++n) WriteFile("WORD" + std::to_string(n) + ".TXT", kList1);
  EXPECT_EQ(Check(), 0);
  EXPECT_TRUE(out_.str().starts_with(
      "sysop.cfg:2: warning: ListCount (how many word lists WORD1.TXT ... are in use) is 60; "
      "values above 50 count as 50\n"))
      << out_.str();
  EXPECT_TRUE(out_.str().find("50 lists, 150 words, 150 playable, 3 categories\n") !=
              std::string::npos);
}

TEST(CheckSample, SampleInstallationWouldRun) {
  tangloom::testing::SampleGame game(tangloom::testing::SampleDir());
  std::ostringstream out;
  EXPECT_EQ(RunCheck(GameDir(game.path()), out), 0);
  EXPECT_EQ(out.str(),
            "bullcol.ans: note: not there yet; tglaux bull writes it\n"
            "highbull.dat: note: not there yet; tglaux bull writes it\n"
            "bullmono.txt: note: not there yet; tglaux bull writes it\n"
            "50 lists, 1200 words, 1200 playable, 92 categories\n"
            "0 errors, 0 warnings: the game directory would run\n");
}

TEST(CheckSample, SampleShipsTheGeneratedLists) {
  const std::string sample = tangloom::testing::SampleDir() + "/";
  const std::string generated = tangloom::testing::SourceDir() + "/data/wordlists/";
  for (int n = 1; n <= 50; ++n) {
    const std::string name = "WORD" + std::to_string(n) + ".TXT";
    EXPECT_EQ(tangloom::testing::ReadFile(sample + name),
              tangloom::testing::ReadFile(generated + name))
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(sample + "WORD51.TXT"));
  EXPECT_EQ(tangloom::testing::ReadFile(sample + "tangloom.cat"),
            tangloom::testing::ReadFile(generated + "tangloom.cat"));
  const std::string readme = tangloom::testing::ReadFile(generated + "README.md");
  EXPECT_NE(readme.find("- `ListCount`: 50\n- `WordsPerList`: 24 "), std::string::npos);
  EXPECT_TRUE(tangloom::testing::ReadFile(sample + "sysop.cfg").starts_with("10\r\n50\r\n24\r\n"));
}

TEST(CheckSample, ExampleSetWouldRun) {
  tangloom::testing::SampleGame game;
  std::ostringstream out;
  EXPECT_EQ(RunCheck(GameDir(game.path()), out), 0);
  EXPECT_TRUE(
      out.str().ends_with("5 lists, 500 words, 500 playable, 34 categories\n"
                          "0 errors, 0 warnings: the game directory would run\n"))
      << out.str();
}

}  // namespace
}  // namespace tangloom::util
