// SPDX-License-Identifier: MIT
#include "util/check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/game_dir.h"
#include "util/test_support.h"

namespace tangloom::util {
namespace {

// The seven settings, one a line, in the order the game reads them: 10 puzzles a game, 2 lists, 3
// records drawn from each list, reset month 12, N for play without the daily list, then the two
// bulletin names. The 2 and the 3 must agree with the lists below, two files of three records
// each.
const char* const kConfig = "10\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n";
const char* const kList1 = "\"APPLE\",\"FRUIT\"\r\n\"ROBIN\",\"BIRD\"\r\n\"TROUT\",\"FISH\"\r\n";
// Mixes the forms that must pass without a finding: a record without quotes and a category in
// mixed case, which still matches INSTRUMENT in tangloom.cat. VIOLIN is the sole word of that
// category, so a case that drops it also gets a warning for tangloom.cat.
const char* const kList2 = "\"OAKTREE\",\"TREE\"\r\nTULIP,FLOWER\r\n\"VIOLIN\",\"Instrument\"\r\n";

std::string Categories() {
  std::string text;
  const char* names[] = {"FRUIT", "BIRD", "FISH", "TREE", "FLOWER"};
  for (int i = 0; i < 19; ++i) text += "\"" + std::string(names[i % 5]) + "\"\r\n";
  return text + "\"INSTRUMENT\"\r\n";
}

// Fills score tables up to the promised count. With a count of 10 and two rows written by hand, a
// case adds 8 copies; otherwise the short table would be reported on top of the finding under
// test.
std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// A small game directory in which nothing is wrong.
class CheckTest : public GameDirTest {
 protected:
  // Runs before each test and again before each case of the big table, so it has to undo whatever
  // a case did. A case that creates a file not rewritten here needs its removal added here as
  // well.
  void SetUp() override {
    GameDirTest::SetUp();
    WriteFile("sysop.cfg", kConfig);
    WriteFile("WORD1.TXT", kList1);
    WriteFile("WORD2.TXT", kList2);
    WriteFile("tangloom.cat", Categories());
    // The first line promises the number of records that follow, so the 10 here and the bound of
    // the loop must change together.
    std::string scores = "10\r\n";
    // The score stands in quotes on purpose: a quoted "0" passes here, while a quoted "12" for
    // ResetMonth in sysop.cfg is an error.
    for (int i = 0; i < 10; ++i) scores += "\"Nobody\",\"12-21-2024\",\"0\"\r\n";
    WriteFile("score.dat", scores);
    // The two leader files put the number before the name, unlike the rows of score.dat, which
    // begin with the name.
    WriteFile("tangloom.sco", "100,\"Sysop\"\r\n");
    WriteFile("tangloom.mon", "0,\"Sysop\"\r\n");
    // An empty log is sound and must not lead to a finding.
    WriteFile("tangloom.log", "");
    std::filesystem::remove(PathOf("tangloom.web"));  // a case of the table may leave one
    // For these files it is enough to exist, so one letter serves as content. The names bull.ans
    // and bull.txt have to match the last two values of kConfig, or the report would gain a note
    // that they are not there yet.
    for (const char* name :
         {"scr001.dat", "scr003.dat", "scr004.dat", "scr005.dat", "scr006.dat", "scr007.dat",
          "tangloom.hlp", "bull.ans", "bull.txt", "highbull.dat"}) {
      WriteFile(name, "x\r\n");
    }
  }

  // Runs the check on the directory as it is now and returns its status; the report stays in out_
  // for the caller to look at.
  int Check() {
    // Without this the new report would be added behind the previous one, and tests that call
    // Check() several times would compare both.
    out_.str("");
    return RunCheck(GameDir(dir_), out_);
  }
};

// The baseline for the other tests: the fixture gives no finding, so whatever a case reports comes
// from its own change. The six categories are those the words carry, FRUIT, BIRD, FISH, TREE,
// FLOWER and Instrument, not the 20 lines of tangloom.cat.
TEST_F(CheckTest, SoundDirectoryGivesOnlyTheSummary) {
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(out_.str(),
            "2 lists, 6 words, 6 playable, 6 categories\n"
            "0 errors, 0 warnings: the game directory would run\n");
}

// Every finding a case gives, whole: the right file, line and value, and one
// finding for one cause however many lines it touches.
TEST_F(CheckTest, EachProblemNamedWithFileAndLine) {
  // One change to the sound directory and the complete report it must cause.
  struct Case {
    // Names the case in failure messages, as all cases run inside one test.
    const char* what;
    // The file that is replaced or removed. A finding may name another one: the flag X in
    // sysop.cfg makes the check ask for tdate.dat, which the fixture does not write.
    const char* file;
    std::optional<std::string> bytes;   // none: the file is removed
    // In the order the check prints them, which counts in the comparison. One cause gives one
    // entry: a blank first line in sysop.cfg moves all seven values, yet one "look shifted" error
    // is expected instead of an error for each value. Likewise a WordsPerList of 200 against lists
    // of 3 is reported once for sysop.cfg, while a single list with 2 records is reported under
    // its own name.
    std::vector<std::string> findings;  // the report without its summary
    // What RunCheck returns: 1 as soon as one finding is an error, 0 when there are just warnings
    // or notes.
    int status;
  };
  const std::string cfg = "sysop.cfg";
  const std::vector<Case> cases = {
      {"no lists",
       "sysop.cfg",
       "10\r\n0\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:2: error: ListCount (how many word lists WORD1.TXT ... are in use) is 0; it "
        "must be at least 1"},
       1},
      {"no records",
       "sysop.cfg",
       "10,2\r\n-1\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:2: error: WordsPerList (records drawn from each list: 1 to this number) is -1; "
        "it must be at least 1"},
       1},
      {"month 13",
       "sysop.cfg",
       "10\r\n2\r\n3\r\n13\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:4: error: ResetMonth (the month, 1 to 12, of the last monthly reset) is 13; "
        "the scores would never be reset"},
       1},
      {"no puzzles",
       "sysop.cfg",
       "0\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:1: warning: PuzzlesPerGame (puzzles in one game, also the words of the daily "
        "tournament list) is 0; 0 or less plays 10 puzzles"},
       0},
      {"too many puzzles",
       "sysop.cfg",
       "20000\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:1: error: PuzzlesPerGame (puzzles in one game, also the words of the daily "
        "tournament list) is 20000; the programs stop above 10000 (Bad record number)"},
       1},
      {"odd flag",
       "sysop.cfg",
       "10\r\n2\r\n3\r\n12\r\nX\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:5: warning: TournamentFlag (Y: tournament play; N: normal play without the "
        "daily list) is \"X\"; it plays normally and still draws the daily list",
        "tdate.dat: error: missing; the day of the last tournament list"},
       1},
      {"words where numbers belong",
       "sysop.cfg",
       "10\r\nabc\r\nten\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:2: error: ListCount (how many word lists WORD1.TXT ... are in use) is "
        "\"abc\", not a number (read as 0); it must be at least 1",
        "sysop.cfg:3: error: WordsPerList (records drawn from each list: 1 to this number) is "
        "\"ten\", not a number (read as 0); it must be at least 1"},
       1},
      {"a number the game reads only in part",
       "sysop.cfg",
       "10\r\n2\r\n3x\r\n\"12\"\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:3: error: WordsPerList (records drawn from each list: 1 to this number) is "
        "\"3x\", not a number (read as 3)",
        "sysop.cfg:4: error: ResetMonth (the month, 1 to 12, of the last monthly reset) is "
        "\"12\", a quoted text, not a number (read as 0); the next call starts a new month and "
        "resets the scores"},
       1},
      {"blank first line",
       "sysop.cfg",
       "\r\n10\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:1: error: the values look shifted: line 1 is blank and the game reads it as "
        "PuzzlesPerGame; the game reads PuzzlesPerGame empty (read as 0) (line 1), ListCount 10 "
        "(line 2), WordsPerList 2 (line 3), ResetMonth 3 (line 4), TournamentFlag \"12\" (line "
        "5), ColourBulletinFile \"N\" (line 6), PlainBulletinFile \"bull.ans\" (line 7); it takes "
        "the seven values in this order, one a line, and the shift touches lines 1 to 7 (7 "
        "lines)"},
       1},
      {"a value too many",
       "sysop.cfg",
       "10\r\n10\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\n",
       {"sysop.cfg:1: error: the values look shifted: TournamentFlag reads \"12\", a number, and a "
        "bulletin name reads a Y or an N; the game reads PuzzlesPerGame 10 (line 1), ListCount 10 "
        "(line 2), WordsPerList 2 (line 3), "
        "ResetMonth 3 (line 4), TournamentFlag \"12\" (line 5), ColourBulletinFile \"N\" (line "
        "6), PlainBulletinFile \"bull.ans\" (line 7); it takes the seven values in this order, "
        "one a line, and the shift touches lines 1 to 7 (7 lines)"},
       1},
      {"short config",
       "sysop.cfg",
       "10,2,3\r\n12\r\n",
       {"sysop.cfg:2: error: holds 4 values of the 7 the game reads (TournamentFlag is missing); "
        "the door and the utility stop (Input past end of file)"},
       1},
      {"quote in a setting",
       "sysop.cfg",
       "10\r\n2\r\n3\r\n12\r\nN\r\n\"bull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:6: error: a double quote opens a text that is never closed; the game reads "
        "the rest of the file as that one text"},
       1},
      {"no config",
       "sysop.cfg",
       std::nullopt,
       {"sysop.cfg: error: missing; the door and the utility read it first"},
       1},
      {"huge WordsPerList",
       "sysop.cfg",
       "10\r\n2\r\n1e30\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:3: error: WordsPerList (records drawn from each list: 1 to this number) is "
        "1E+30, but every list in use (WORD1.TXT to WORD2.TXT) holds at most 3 records; a draw "
        "past the end stops the game (Input past end of file)"},
       1},
      {"200 records from lists of 3",
       "sysop.cfg",
       "10\r\n2\r\n200\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n",
       {"sysop.cfg:3: error: WordsPerList (records drawn from each list: 1 to this number) is "
        "200, but every list in use (WORD1.TXT to WORD2.TXT) holds at most 3 records; a draw "
        "past the end stops the game (Input past end of file)"},
       1},
      {"short list",
       "WORD2.TXT",
       "\"OAKTREE\",\"TREE\"\r\n\"TULIP\",\"FLOWER\"\r\n",
       {"WORD2.TXT:2: error: ends after 2 records; WordsPerList draws up to record 3, and a draw "
        "past the end stops the game (Input past end of file)",
        "tangloom.cat:20: warning: no word in the lists in use carries the category "
        "\"INSTRUMENT\"; its bonus is never paid"},
       1},
      {"one field",
       "WORD1.TXT",
       "\"APPLE\",\"FRUIT\"\r\n\"ROBIN\"\r\n\"TROUT\",\"FISH\"\r\n",
       {"WORD1.TXT:2: error: holds 1 field; a record is two text fields, the word and its "
        "category; every record after it is read out of step to the end of the file, lines 2 "
        "to 3 (2 lines)"},
       1},
      {"three fields",
       "WORD1.TXT",
       "APPLE,FRUIT\nROBIN,BIRD,RED\nTROUT,FISH\n",
       {"WORD1.TXT:2: error: holds 3 fields; a record is two text fields, the word and its "
        "category; the game reads the records of lines 2 to 3 (2 lines) out of step"},
       1},
      {"back in step",
       "WORD1.TXT",
       "APPLE,FRUIT,RED\nROBIN\nTROUT,FISH\n",
       {"WORD1.TXT:1: error: holds 3 fields; a record is two text fields, the word and its "
        "category; the game reads the records of lines 1 to 2 (2 lines) out of step"},
       1},
      {"empty line",
       "WORD1.TXT",
       "APPLE,FRUIT\r\n\r\nTROUT,FISH\r\n",
       {"WORD1.TXT:2: error: is blank, which the game reads as one empty field; every record "
        "after it is read out of step to the end of the file, lines 2 to 3 (2 lines)"},
       1},
      {"quote inside a quoted word",
       "WORD1.TXT",
       "\"APPLE\",\"FRUIT\"\r\n\"FOO,\"BAR\"\r\n\"TROUT\",\"FISH\"\r\n",
       {"WORD1.TXT:2: error: \"BAR\"\" follows the closing double quote of \"FOO,\" without a "
        "comma; the game reads \"FOO,\" and \"BAR\"\""},
       1},
      {"blanks around the comma",
       "WORD1.TXT",
       "\"APPLE\",\"FRUIT\"\r\n\"ROBIN\" , \"BIRD\"\r\n\"TROUT\",\"FISH\"\r\n",
       {"WORD1.TXT:2: warning: blanks stand between the quotes and the comma; the game reads "
        "\"ROBIN\",\"BIRD\", the form to write it in"},
       0},
      {"quote left open",
       "WORD1.TXT",
       "\"APPLE\",\"FRUIT\r\n\"ROBIN\",\"BIRD\"\r\nTROUT,FISH\r\n",
       {"WORD1.TXT:1: error: a double quote opens a text that is closed only on line 2; the "
        "game reads the lines between as part of it; the game reads the records of lines 1 to "
        "2 (2 lines) out of step"},
       1},
      {"too short",
       "WORD1.TXT",
       "\"APPLE\",\"FRUIT\"\r\n\"EMU\",\"BIRD\"\r\n\"TROUT\",\"FISH\"\r\n",
       {"WORD1.TXT:2: warning: \"EMU\" has 3 characters; the game plays only words of 4 to 12 "
        "and always skips it"},
       0},
      {"too long",
       "WORD1.TXT",
       "APPLE,FRUIT\r\nROBIN,BIRD\r\nRAINBOW TROUT,FISH\r\n",
       {"WORD1.TXT:3: warning: \"RAINBOW TROUT\" has 13 characters; the game plays only words of "
        "4 to 12 and always skips it"},
       0},
      {"lower case",
       "WORD1.TXT",
       "APPLE,FRUIT\r\nRobin,BIRD\r\nTROUT,FISH\r\n",
       {"WORD1.TXT:2: warning: \"Robin\" holds a lower-case letter; no answer can match it"},
       0},
      {"nothing playable",
       "WORD1.TXT",
       "FIG,FRUIT\r\nEMU,BIRD\r\nEEL,FISH\r\n",
       {"WORD1.TXT:1: warning: \"FIG\" has 3 characters; the game plays only words of 4 to 12 "
        "and always skips it",
        "WORD1.TXT:2: warning: \"EMU\" has 3 characters; the game plays only words of 4 to 12 "
        "and always skips it",
        "WORD1.TXT:3: warning: \"EEL\" has 3 characters; the game plays only words of 4 to 12 "
        "and always skips it",
        "WORD1.TXT: error: no word of the list is playable; the game draws again for ever"},
       1},
      {"duplicate across",
       "WORD2.TXT",
       "OAKTREE,TREE\r\nTULIP,FLOWER\r\nROBIN,BIRD\r\n",
       {"WORD2.TXT:3: warning: \"ROBIN\" also stands in WORD1.TXT line 2",
        "tangloom.cat:20: warning: no word in the lists in use carries the category "
        "\"INSTRUMENT\"; its bonus is never paid"},
       0},
      {"anagram in the same category",
       "WORD2.TXT",
       "OAKTREE,TREE\r\nTULIP,FLOWER\r\nLIPUT,Flower\r\n",
       {"WORD2.TXT:3: warning: \"LIPUT\" has the letters and the category of \"TULIP\" "
        "(WORD2.TXT line 2); a caller cannot tell which answer counts",
        "tangloom.cat:20: warning: no word in the lists in use carries the category "
        "\"INSTRUMENT\"; its bonus is never paid"},
       0},
      {"missing list",
       "WORD2.TXT",
       std::nullopt,
       {"WORD2.TXT: error: missing; the game draws its words from it"},
       1},
      {"category no word has",
       "tangloom.cat",
       "\"PLANET\"\r\n" + Categories(),
       {"tangloom.cat:1: warning: no word in the lists in use carries the category \"PLANET\"; "
        "its bonus is never paid"},
       0},
      {"lower-case category",
       "tangloom.cat",
       "\"Fruit\",\"BIRD\"\r\n" + Categories(),
       {"tangloom.cat:1: warning: \"Fruit\" holds a lower-case letter; it never matches"},
       0},
      {"19 categories",
       "tangloom.cat",
       Categories().substr(0, Categories().rfind("\"INS")),
       {"tangloom.cat:19: error: holds 19 categories; the game reads 20 and stops when there "
        "are fewer"},
       1},
      {"category quoting",
       "tangloom.cat",
       "\"FRUIT\"BIRD\"\r\n" + Categories(),
       {"tangloom.cat:1: error: \"BIRD\"\" follows the closing double quote of \"FRUIT\" without "
        "a comma"},
       1},
      {"short score table",
       "score.dat",
       "10\r\n\"Nobody\",\"12-21-2024\",\"0\"\r\n",
       {"score.dat:1: error: the count is 10, but 1 record follows (to line 2); the game stops "
        "reading (Input past end of file)"},
       1},
      {"a word for a score",
       "score.dat",
       "10\r\n\"Nobody\",\"12-21-2024\",\"0\"\r\n\"Bob\",\"12-01-2026\",\"lots\"\r\n" +
           Repeated("\"Nobody\",\"12-21-2024\",\"0\"\r\n", 8),
       {"score.dat:3: error: \"Bob\": the score is \"lots\", a quoted text, not a number (read "
        "as 0)"},
       1},
      {"bad date, word score, garbage",
       "score.dat",
       "10\r\n\"Nobody\",\"12-21-2024\",\"0\"\r\n\"Bob\",\"13-45-2026\",lots\r\n#%garbage!\r\n" +
           Repeated("\"Nobody\",\"12-21-2024\",\"0\"\r\n", 7),
       {"score.dat:3: error: \"Bob\": the score is \"lots\", not a number (read as 0); the date "
        "is \"13-45-2026\", not a day MM-DD-YYYY (the game compares it with today's)",
        "score.dat:4: error: holds 1 field; a record is three fields: the name, the date and the "
        "score; every record after it is read out of step to the end of the file, lines 4 to 11 "
        "(8 lines)"},
       1},
      {"a quote inside a name",
       "score.dat",
       "10\r\n\"Bo\"b\",\"12-01-2026\",100\r\n" +
           Repeated("\"Nobody\",\"12-21-2024\",\"0\"\r\n", 9),
       {"score.dat:2: error: \"b\"\" follows the closing double quote of \"Bo\" without a comma; "
        "the game reads the records of lines 2 to 11 (10 lines) out of step"},
       1},
      {"garbage count",
       "score.dat",
       "many\r\n" + Repeated("\"Nobody\",\"12-21-2024\",0\r\n", 10),
       {"score.dat:1: error: the count of records is \"many\", not a number (read as 0)"},
       1},
      {"missing leader",
       "tangloom.sco",
       std::nullopt,
       {"tangloom.sco: error: missing; a month's best score and name"},
       1},
      {"text for last month's leader",
       "tangloom.mon",
       "not a number\r\n",
       {"tangloom.mon:1: error: \"not a number\" holds a blank; the game reads \"not\" as the "
        "number and \"a number\" as the next field; the door shows it as \"a number\" with 0"},
       1},
      {"word for this month's score",
       "tangloom.sco",
       "lots,\"Sysop\"\r\n",
       {"tangloom.sco:1: error: the score is \"lots\", not a number (read as 0); the door shows "
        "it as \"Sysop\" with 0"},
       1},
      {"leader name left open",
       "tangloom.sco",
       "100,\"Sysop\r\n",
       {"tangloom.sco:1: error: a double quote opens a text that is never closed; the game reads "
        "the rest of the file as that one text; the door shows it as \"Sysop^J\" with 100"},
       1},
      {"garbage list date",
       "sysop.cfg",
       "10\r\n2\r\n3\r\n12\r\nY\r\nbull.ans\r\nbull.txt\r\n",
       {"tdate.dat: error: missing; the day of the last tournament list"},
       1},
      {"page in a directory not there",
       "tangloom.web",
       "web/scores.htm\r\nMy BBS\r\n",
       {"web/scores.htm: error: cannot be created: the directory \"" + dir_ +
        "/web\" does not exist; fix: mkdir " + dir_ + "/web"},
       1},
      {"page named on a blank line",
       "tangloom.web",
       "\r\nMy BBS\r\n",
       {"tangloom.web:1: warning: line 1 is blank; no page is written"},
       0},
      {"missing screen",
       "scr004.dat",
       std::nullopt,
       {"scr004.dat: warning: missing; the screen stays empty where it would show"},
       0},
      {"bulletin not yet written",
       "bull.txt",
       std::nullopt,
       {"bull.txt: note: not there yet; tglaux bull writes it"},
       0},
      {"bulletin directory missing",
       "sysop.cfg",
       "10\r\n2\r\n3\r\n12\r\nN\r\nbull.ans\r\nnowhere/bull.txt\r\n",
       {"nowhere/bull.txt: note: not there yet; tglaux bull writes it",
        "nowhere/bull.txt: error: cannot be created: the directory \"" + dir_ +
            "/nowhere\" does not exist; fix: mkdir " + dir_ + "/nowhere"},
       1},
  };
  // The expected texts that contain dir_ were built before this loop, so they hold only while the
  // repeated SetUp() keeps the same directory path.
  for (const Case& c : cases) {
    // Restores the sound directory, so that the change of the previous case does not show up in
    // this report.
    SetUp();
    // An empty optional and an empty string differ: the first removes the file, the second would
    // leave a file of no bytes.
    if (c.bytes) {
      WriteFile(c.file, *c.bytes);
    } else {
      std::filesystem::remove(PathOf(c.file));
    }
    // EXPECT rather than ASSERT, so that one wrong case does not hide the results of those after
    // it.
    EXPECT_EQ(Check(), c.status) << c.what << "\n" << out_.str();
    std::vector<std::string> lines;
    // Splits the report at line ends, so a finding has to stay on one line. The check helps by
    // showing a line end inside a value as ^J, as in the leader name "Sysop^J".
    std::istringstream report(out_.str());
    for (std::string line; std::getline(report, line);) lines.push_back(line);
    // Must stop the test here: on an empty report back() would be undefined, and with fewer than
    // two lines size() - 2 would wrap round to a huge number.
    ASSERT_GE(lines.size(), 2u) << c.what;
    const std::string summary = lines.back();
    // Drops the two lines of the summary, the counts and the verdict. They are printed even when
    // sysop.cfg is missing, so what remains is exactly the findings.
    lines.resize(lines.size() - 2);
    // Compares the whole list, so an extra finding fails the case just as a missing or reworded
    // one does.
    EXPECT_EQ(lines, c.findings) << c.what << "\n" << out_.str();
    // The verdict has to agree with the status. The colon and the full ending keep "would run"
    // from matching "would not run".
    EXPECT_TRUE(summary.ends_with(c.status == 0 ? ": the game directory would run"
                                                : ": the game directory would not run"))
        << c.what << "\n"
        << summary;
  }
}

// "tdate.dat" holds the day of the last list only while tournament play is on.
TEST_F(CheckTest, ListDateIsADay) {
  // The Y makes the check read tdate.dat; with the N of the fixture the missing file is no
  // finding.
  WriteFile("sysop.cfg", "10\r\n2\r\n3\r\n12\r\nY\r\nbull.ans\r\nbull.txt\r\n");
  struct Case {
    std::string bytes;
    std::string finding;  // empty: none
  };
  // Two degrees of trouble: text that can be read but is no day is a warning, because the next
  // call replaces it, while an open quote or an empty file is an error. A year of two digits
  // passes, and 02-30-2024 has the right form but fails because February has no day 30.
  const std::vector<Case> cases = {
      {"\"12-21-2024\"\r\n", ""},
      {"\"01-01-90\"\r\n", ""},
      {"abc\r\n",
       "tdate.dat:1: warning: holds \"abc\", not a day MM-DD-YYYY; the next call draws a new list "
       "and writes its date"},
      {"\"02-30-2024\"\r\n",
       "tdate.dat:1: warning: holds \"02-30-2024\", not a day MM-DD-YYYY; the next call draws a "
       "new list and writes its date"},
      {"\"12-21-2024\r\n",
       "tdate.dat:1: error: a double quote opens a text that is never closed; "
       "the game reads the rest of the file as that one text"},
      {"", "tdate.dat: error: holds no date (Input past end of file)"},
  };
  // No SetUp() between these cases: each one overwrites tdate.dat, the one file that differs.
  for (const Case& c : cases) {
    WriteFile("tdate.dat", c.bytes);
    Check();
    const std::string report = out_.str();
    // With nothing to report the output begins at once with the counts, "2 lists".
    if (c.finding.empty()) {
      EXPECT_TRUE(report.starts_with("2 lists")) << c.bytes << "\n" << report;
    } else {
      // The finding must come first and the counts directly after it, which rules out a second
      // finding without comparing the rest.
      EXPECT_TRUE(report.starts_with(c.finding + "\n2 lists")) << c.bytes << "\n" << report;
    }
  }
}

// Goes through the command line instead of RunCheck. The mode word is accepted with a leading
// blank and in any of the spellings tried, " Check" and "CHECK".
TEST_F(CheckTest, ModeWordSelectsItBeforeTheConfigurationIsRead) {
  // Without sysop.cfg the mode must still start, since reporting that very problem is its task.
  // The message therefore belongs in the report, and err_ stays empty.
  std::filesystem::remove(PathOf("sysop.cfg"));
  EXPECT_EQ(Run({" Check"}), 1);
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(
      out_.str().starts_with("sysop.cfg: error: missing; the door and the utility read it "
                             "first\n"))
      << out_.str();
  WriteFile("sysop.cfg", kConfig);
  // Drops the first report by hand, because this test does not use Check(), which would do it.
  out_.str("");
  EXPECT_EQ(Run({"CHECK"}), 0);
  EXPECT_TRUE(out_.str().ends_with("0 errors, 0 warnings: the game directory would run\n"));
}

TEST_F(CheckTest, FilesTheUserCannotWrite) {
  // Permission bits do not hold root back from writing, so the errors expected below would not
  // arise.
  if (geteuid() == 0) GTEST_SKIP() << "root writes every file";
  // Copied into a string because getpwuid returns storage that later calls may overwrite.
  const std::string me = getpwuid(geteuid())->pw_name;
  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  // Taken from the directory rather than from the process, because a directory can inherit its
  // parent's group, which need not be the user's own. The same name is expected for score.dat
  // inside it.
  const std::string group = getgrgid(st.st_gid)->gr_name;
  chmod(PathOf("score.dat").c_str(), 0444);
  EXPECT_EQ(Check(), 1);
  EXPECT_NE(out_.str().find("score.dat: error: the programs rewrite this file, but the running "
                            "user " +
                            me + " cannot write it (owner " + me + ", group " + group +
                            ", mode 0444); fix: chmod u+w " + dir_ + "/score.dat\n"),
            std::string::npos)
      << out_.str();
  // Makes the file writable again, so that the directory is the one obstacle in the second half.
  chmod(PathOf("score.dat").c_str(), 0644);
  // The files keep their write permission here, but that is not enough: replacing one means
  // creating a new file beside it, which needs write permission on the directory.
  chmod(dir_.c_str(), 0555);
  EXPECT_EQ(Check(), 1);
  // Put back before the comparison, as files cannot be removed from a directory without write
  // permission.
  chmod(dir_.c_str(), 0755);
  EXPECT_TRUE(out_.str().starts_with(
      dir_ +
      ": error: every data file is replaced through a new file beside it in the game "
      "directory, but the running user " +
      me + " cannot write it (owner " + me + ", group " + group + ", mode 0555); fix: chmod u+wx " +
      dir_ + "\n"))
      << out_.str();
}

// What other users can write, they can change under the game.
TEST_F(CheckTest, FilesOtherUsersCanWrite) {
  // Set with chmod because it applies the mode exactly, whereas the mode of a newly created file
  // is reduced by the umask.
  chmod(dir_.c_str(), 0777);
  chmod(PathOf("score.dat").c_str(), 0666);
  // In 0646 the group may just read but everyone else may write, which is enough for "every user".
  // Of the two files this one is named first although score.dat was changed before it: the report
  // follows its own order, not that of the changes.
  chmod(PathOf("WORD2.TXT").c_str(), 0646);
  // Open permissions are warnings, so the status stays 0. Two are counted: one for the directory
  // and one that covers both files and gives a single chmod command for them.
  EXPECT_EQ(Check(), 0);
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(out_.str(),
            dir_ +
                ": warning: every user can write the game directory (mode 0777), so another "
                "user could plant files or links in it; fix: chmod go-w " +
                dir_ + "\n" + dir_ +
                "/WORD2.TXT: warning: 2 game files can be written by other users, this one by "
                "every user (mode 0646), so another user could change the words or the scores; "
                "fix: chmod go-w " +
                dir_ + "/WORD2.TXT " + dir_ +
                "/score.dat\n"
                "2 lists, 6 words, 6 playable, 6 categories\n"
                "0 errors, 2 warnings: the game directory would run\n");
}

TEST_F(CheckTest, SingleListAndListCountAbove50) {
  // With ListCount 1 the file WORD2.TXT is no longer in use, so TREE, FLOWER and INSTRUMENT lose
  // their words. That gives warnings but no error.
  WriteFile("sysop.cfg", "10\r\n1\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n");
  // The list must also be found under its name in lower case.
  std::filesystem::rename(PathOf("WORD1.TXT"), PathOf("word1.txt"));
  EXPECT_EQ(Check(), 0) << out_.str();
  // The leading line end requires the counts to start a line after the findings. The 3 categories
  // are those of WORD1.TXT alone, and a single list is written "1 list".
  EXPECT_NE(out_.str().find("\n1 list, 3 words, 3 playable, 3 categories\n"), std::string::npos)
      << out_.str();

  WriteFile("sysop.cfg", "10\r\n60\r\n3\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n");
  // Just 50 files for a ListCount of 60: the status of 0 below shows that lists 51 to 60 are not
  // asked for. As the files are identical, the words are duplicates, so the test looks at the
  // start of the report and the counts instead of the whole text.
  for (int n = 1; n <= 50; ++n) WriteFile("WORD" + std::to_string(n) + ".TXT", kList1);
  EXPECT_EQ(Check(), 0);
  EXPECT_TRUE(out_.str().starts_with(
      "sysop.cfg:2: warning: ListCount (how many word lists WORD1.TXT ... are in use) is 60; "
      "values above 50 count as 50\n"))
      << out_.str();
  // 50 lists of 3 records make 150 words, and the categories stay at 3 because each file repeats
  // the same ones.
  EXPECT_TRUE(out_.str().find("50 lists, 150 words, 150 playable, 3 categories\n") !=
              std::string::npos);
}

// Compares the whole report, so a new warning about the sample fails the test. The three notes
// name bulletins that tglaux has yet to write; they count neither as errors nor as warnings. The
// 1450 words are 50 lists of 29 records.
TEST(CheckSample, SampleInstallationWouldRun) {
  tangloom::testing::SampleGame game(tangloom::testing::SampleDir());
  std::ostringstream out;
  EXPECT_EQ(RunCheck(GameDir(game.path()), out), 0);
  EXPECT_EQ(out.str(),
            "bullcol.ans: note: not there yet; tglaux bull writes it\n"
            "highbull.dat: note: not there yet; tglaux bull writes it\n"
            "bullmono.txt: note: not there yet; tglaux bull writes it\n"
            "50 lists, 1450 words, 1450 playable, 113 categories\n"
            "0 errors, 0 warnings: the game directory would run\n");
}

// Keeps two copies of the lists identical, byte for byte, so a change to the generated lists has
// to be carried over to the sample too.
TEST(CheckSample, SampleShipsTheGeneratedLists) {
  const std::string sample = tangloom::testing::SampleDir() + "/";
  const std::string generated = tangloom::testing::SourceDir() + "/data/wordlists/";
  for (int n = 1; n <= 50; ++n) {
    const std::string name = "WORD" + std::to_string(n) + ".TXT";
    EXPECT_EQ(tangloom::testing::ReadFile(sample + name),
              tangloom::testing::ReadFile(generated + name))
        << name;
  }
  // The loop would not notice a surplus list, so the end of the series is tested separately.
  EXPECT_FALSE(std::filesystem::exists(sample + "WORD51.TXT"));
  EXPECT_EQ(tangloom::testing::ReadFile(sample + "tangloom.cat"),
            tangloom::testing::ReadFile(generated + "tangloom.cat"));
  const std::string readme = tangloom::testing::ReadFile(generated + "README.md");
  // Ties the numbers in the README to the sample's sysop.cfg, tested next. The blank after 29
  // keeps a longer number such as 290 from matching.
  EXPECT_NE(readme.find("- `ListCount`: 50\n- `WordsPerList`: 29 "), std::string::npos);
  // The first three values in reading order: 10 puzzles, ListCount 50 and WordsPerList 29. They
  // have to follow whenever the number or length of the lists changes.
  EXPECT_TRUE(tangloom::testing::ReadFile(sample + "sysop.cfg").starts_with("10\r\n50\r\n29\r\n"));
}

TEST(CheckSample, ExampleSetWouldRun) {
  tangloom::testing::SampleGame game;
  std::ostringstream out;
  EXPECT_EQ(RunCheck(GameDir(game.path()), out), 0);
  // Looks at the end of the report, which leaves room for notes before it; errors and warnings are
  // excluded by their zero counts.
  EXPECT_TRUE(
      out.str().ends_with("5 lists, 500 words, 500 playable, 34 categories\n"
                          "0 errors, 0 warnings: the game directory would run\n"))
      << out.str();
}

}  // namespace
}  // namespace tangloom::util
