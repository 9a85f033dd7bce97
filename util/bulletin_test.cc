// SPDX-License-Identifier: MIT
#include "util/bulletin.h"

#include <filesystem>
#include <string>
#include <vector>

#include "util/test_support.h"

namespace tangloom::util {
namespace {

// Runs the BULL command on a game directory made for the test and compares the files it leaves
// with expected bytes spelled out here, apart from the code that writes them. SetUp supplies the
// configuration and last month's leader; a test adds "score.dat", and replaces either of the two
// when it needs another. The failure tests put old bulletins in place first, so that a file left
// alone can be told from one written again.
const std::string kConfig = "10\r\n5\r\n100\r\n12\r\nY\r\nbull.ans\r\nbull.txt\r\n";
const std::string kDate = "12-21-2024";

std::string Rep(char c, size_t n) {
  return std::string(n, c);
}

// One colour entry, laid out as the bulletin's entry table gives it.
std::string ColourEntry(const std::string& row, const std::string& label, const std::string& name,
                        const std::string& scoreInLine, const std::string& date) {
  // The score must come with its sign position and the blank behind it, " 1500 " or "-250 ",
  // because nothing is added to it here.
  return "\x1b[" + row + "H   \x1b[0m" + label + "\xC4\xC4\x1b[1;34m \x1b[D\x10     " + name +
         "\x1b[" + row + "H\x1b[35C" + scoreInLine + "\x1b[" + row + "H\x1b[55C" + date;
}

// The first eight of the 14 lines. A hex escape in a literal takes in all the hex digits that
// follow it, so no digit and no letter from A to F may stand right behind one; the literals are
// split or go on with other characters there.
const std::string kColourHead =
    "\x1b[40m\x1b[2J\x1b[2H\r\n"
    "\x1b[3H\x1b[21C\x1b[0;1m\xDA" +
    Rep('\xC4', 32) +
    "\xBF\r\n"
    "\x1b[4H\x1b[21C\xB3\x1b[5C\x1b[36mT A N G L O O M  ' S !!    \x1b[37m\xB3\r\n"
    "\x1b[5H\x1b[21C\xC0" +
    Rep('\xC4', 5) + "\xC2" + Rep('\xC4', 20) + "\xC2" + Rep('\xC4', 5) +
    "\xD9\r\n"
    "\x1b[6H\x1b[27C\xB3  \x1b[33mTOP TEN PLAYERS!  \x1b[37m\xB3\r\n"
    "\x1b[7H\x1b[27C\xC0" +
    Rep('\xC4', 20) +
    "\xD9\r\n"
    "\x1b[8H\r\n"
    "\x1b[9H\x1b[14C\x1b[1;32mPlayer Name\x1b[11CScore\x1b[12CDate Last Played\r\n";

// Six lines; with ten entries and the two lines of kPlainFoot they make 18.
const std::string kPlainHead =
    "\r\n"
    "  Tangloom's Top 10 Players!" +
    Rep(' ', 37) +
    "Version 3.00\r\n"
    "  " +
    Rep('\xDF', 75) +
    "\r\n"
    "     NAME" +
    Rep(' ', 23) + "DATE LAST PLAYED" + Rep(' ', 16) +
    "SCORE\r\n"
    "  " +
    Rep('\xDC', 75) +
    "\r\n"
    "\r\n";
const std::string kPlainFoot = "\r\n  " + Rep('\xDF', 75) + "\r\n";

// Counts only lines ended by CR LF: a tail without one is dropped, so a bulletin whose last line
// lost its end comes out one line short.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

struct Player {
  std::string name;
  std::string score;  // as stored in "score.dat"
};

class BullTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    WriteFile("sysop.cfg", kConfig);
    WriteFile("tangloom.mon", "0,\"Sysop\"\r\n");
  }

  // The count line is taken from the list, so it agrees with the records. Nine players give a
  // table that is sound in itself but too short for the bulletin.
  void WriteScores(const std::vector<Player>& players) {
    std::string table = std::to_string(players.size()) + "\r\n";
    for (const Player& p : players)
      table += "\"" + p.name + "\",\"" + kDate + "\"," + p.score + "\r\n";
    WriteFile("score.dat", table);
  }

  void WriteOldBulletins() {
    WriteFile("bull.ans", "old colour");
    WriteFile("highbull.dat", "old highbull");
    WriteFile("bull.txt", "old plain");
  }
};

// The scores are "0" in quotes here, and must print as the number 0 does, with a blank for the
// sign.
TEST_F(BullTest, FreshResetTable) {
  std::string scores = "10\r\n";
  for (int i = 0; i < 10; ++i) scores += "\"Nobody\",\"" + kDate + "\",\"0\"\r\n";
  WriteFile("score.dat", scores);
  ASSERT_EQ(Run({"BULL"}), 0);

  std::string colour = kColourHead;
  const char* rows[] = {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
  const char* labels[] = {"1  ", "2  ", "3  ", "4  ", "5  ", "6  ", "7  ", "8  ", "9  ", "10 "};
  for (int k = 0; k < 10; k += 2) {
    colour += ColourEntry(rows[k], labels[k], "Nobody", " 0 ", kDate) +
              ColourEntry(rows[k + 1], labels[k + 1], "Nobody", " 0 ", kDate) + "\r\n";
  }
  colour +=
      "\x1b[20H\x1b[21H\x1b[6C\x1b[36mLast Months HIGH SCORER: Sysop\x1b[22H\x1b[12C"
      "With a SCORE of: 0 \x1b[0m\r\n";
  EXPECT_EQ(ReadFile("bull.ans"), colour);
  EXPECT_EQ(ReadFile("highbull.dat"), colour);
  EXPECT_EQ(Lines(colour).size(), 14u);
  // Index 8 is the first line of entries, after the eight lines of the head; it carries places 1
  // and 2.
  EXPECT_EQ(Lines(colour)[8],
            "\x1b[10H   \x1b[0m1  \xC4\xC4\x1b[1;34m \x1b[D\x10     Nobody\x1b[10H\x1b[35C 0 "
            "\x1b[10H\x1b[55C12-21-2024"
            "\x1b[11H   \x1b[0m2  \xC4\xC4\x1b[1;34m \x1b[D\x10     Nobody\x1b[11H\x1b[35C 0 "
            "\x1b[11H\x1b[55C12-21-2024");

  std::string plain = kPlainHead;
  for (int k = 0; k < 10; ++k) {
    // The name and its blanks make 31 characters (6 + 25), the score and its blanks 29 (2 + 27).
    plain += "   Nobody" + Rep(' ', 25) + kDate + Rep(' ', 20) + " 0" + Rep(' ', 27) + "\r\n";
  }
  plain += kPlainFoot;
  EXPECT_EQ(ReadFile("bull.txt"), plain);
  const std::vector<std::string> lines = Lines(plain);
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[1].size(), 77u);
  EXPECT_EQ(lines[3].size(), 69u);
  EXPECT_EQ(lines[3].find("DATE"), 32u);
  EXPECT_EQ(lines[3].find("SCORE"), 64u);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
}

// Names of 29 to 32 characters stand on both sides of the padding limit in the plain bulletin. The
// eleventh player has the highest score and still does not appear: the first ten records are taken
// in file order, without sorting. The leader's score has a fraction, which must be kept.
TEST_F(BullTest, NamesScoresAndLastMonthsLeader) {
  const std::string n29(29, 'A'), n30(30, 'B'), n31(31, 'C'), n32(32, 'D');
  WriteScores({{n29, "1500"},
               {n30, "100"},
               {n31, "100"},
               {n32, "100"},
               {"Neg", "-250"},
               {"Nobody", "0"},
               {"Nobody", "0"},
               {"Nobody", "0"},
               {"Nobody", "0"},
               {"Tenth", "7"},
               {"Eleventh", "9999"}});
  WriteFile("tangloom.mon", "1250.5,\"Joe Caller\"\r\n");
  ASSERT_EQ(Run({"bull"}), 0);

  const std::vector<std::string> colour = Lines(ReadFile("bull.ans"));
  ASSERT_EQ(colour.size(), 14u);
  EXPECT_EQ(colour[8], ColourEntry("10", "1  ", n29, " 1500 ", kDate) +
                           ColourEntry("11", "2  ", n30, " 100 ", kDate));
  EXPECT_EQ(colour[10], ColourEntry("14", "5  ", "Neg", "-250 ", kDate) +
                            ColourEntry("15", "6  ", "Nobody", " 0 ", kDate));
  EXPECT_EQ(colour[12], ColourEntry("18", "9  ", "Nobody", " 0 ", kDate) +
                            ColourEntry("19", "10 ", "Tenth", " 7 ", kDate));
  EXPECT_EQ(colour[13],
            "\x1b[20H\x1b[21H\x1b[6C\x1b[36mLast Months HIGH SCORER: Joe Caller\x1b[22H\x1b[12C"
            "With a SCORE of: 1250.5 \x1b[0m");
  EXPECT_EQ(ReadFile("highbull.dat"), ReadFile("bull.ans"));

  const std::vector<std::string> plain = Lines(ReadFile("bull.txt"));
  ASSERT_EQ(plain.size(), 18u);
  EXPECT_EQ(plain[6], "   " + n29 + "  " + kDate + Rep(' ', 20) + " 1500" + Rep(' ', 24));
  EXPECT_EQ(plain[7], "   " + n30 + kDate + Rep(' ', 20) + " 100" + Rep(' ', 25));
  EXPECT_EQ(plain[8], "   " + n31 + kDate + Rep(' ', 20) + " 100" + Rep(' ', 25));
  EXPECT_EQ(plain[9], "   " + n32 + kDate + Rep(' ', 20) + " 100" + Rep(' ', 25));
  EXPECT_EQ(plain[10], "   Neg" + Rep(' ', 28) + kDate + Rep(' ', 20) + "-250" + Rep(' ', 25));
  // Dates from column 35, one to the left for 30 characters, one to the right for 32.
  const size_t dateAt[] = {34, 33, 34, 35, 34};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(plain[6 + k].find(kDate), dateAt[k]) << k;
  // Offset 64 is the sign position: 3 blanks, 31 for the name, 10 for the date and 20 blanks come
  // before it.
  EXPECT_EQ(plain[6][64], ' ');
  EXPECT_EQ(plain[10][64], '-');
  EXPECT_EQ(plain[15], "   Tenth" + Rep(' ', 26) + kDate + Rep(' ', 20) + " 7" + Rep(' ', 27));
}

TEST_F(BullTest, ColourBulletinNamedHighbull) {
  for (const char* name : {"highbull.dat", "HIGHBULL.DAT"}) {
    // Both spellings go, so the second round does not find the file of the first.
    std::filesystem::remove_all(PathOf("highbull.dat"));
    std::filesystem::remove_all(PathOf("HIGHBULL.DAT"));
    WriteFile("sysop.cfg",
              std::string("10\r\n5\r\n100\r\n12\r\nY\r\n") + name + "\r\nbull.txt\r\n");
    WriteScores(std::vector<Player>(10, {"Nobody", "\"0\""}));
    ASSERT_EQ(Run({"BULL"}), 0) << name;
    const auto files = Snapshot();
    // Five files mean that the configured name and "highbull.dat" ended up as one file, also when
    // they differ in case; two separate files would make six.
    EXPECT_EQ(files.size(), 5u) << name;  // sysop.cfg, tangloom.mon, score.dat, the bulletins
    const std::string colour = ReadFile(name);
    EXPECT_EQ(colour.substr(0, 19), "\x1b[40m\x1b[2J\x1b[2H\r\n\x1b[3H") << name;
    EXPECT_EQ(Lines(colour).size(), 14u);
  }
}

// An absolute path in the configuration must be used as it stands, not joined to the game
// directory, while "highbull.dat" still goes into the game directory.
TEST_F(BullTest, AbsoluteBulletinPathsAreKept) {
  std::filesystem::create_directory(PathOf("bbs"));
  WriteFile("sysop.cfg", "10\r\n5\r\n100\r\n12\r\nY\r\n" + PathOf("bbs/bull.ans") + "\r\n" +
                             PathOf("bbs/bull.txt") + "\r\n");
  WriteScores(std::vector<Player>(10, {"Nobody", "0"}));
  ASSERT_EQ(Run({"BULL"}), 0);
  EXPECT_EQ(ReadFile("bbs/bull.ans"), ReadFile("highbull.dat"));
  EXPECT_EQ(Lines(ReadFile("bbs/bull.txt")).size(), 18u);
}

TEST_F(BullTest, UnreadableInputsStopBeforeAnyBulletin) {
  struct Case {
    std::string what;
    std::vector<Player> players;
    std::string mon;  // empty: no file
    std::string message;
  };
  const std::vector<Case> cases = {
      {"nine records", std::vector<Player>(9, {"Nobody", "0"}), "0,\"Sysop\"\r\n",
       "Input past end of file\n"},
      {"no last month", std::vector<Player>(10, {"Nobody", "0"}), "", "File not found\n"},
  };
  for (const Case& c : cases) {
    WriteScores(c.players);
    // SetUp has already written this file, so the case without one has to remove it.
    std::filesystem::remove(PathOf("tangloom.mon"));
    if (!c.mon.empty()) WriteFile("tangloom.mon", c.mon);
    WriteOldBulletins();
    const auto before = Snapshot();
    err_.str("");
    EXPECT_EQ(Run({"BULL"}), 1) << c.what;
    EXPECT_EQ(WithoutSysopLine(err_.str()), c.message) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
  }
}

// The bulletins are written in a fixed order, colour, "highbull.dat", then plain. A bad colour
// path therefore leaves all three old, while a bad plain path leaves the two colour files new.
TEST_F(BullTest, UnwritableBulletinStopsThere) {
  struct Case {
    std::string colourFile;
    std::string plainFile;
    std::string message;
    bool colourWritten;
  };
  const std::vector<Case> cases = {
      {"bulletins", "bull.txt", "Path/File access error\n", false},  // a directory
      {"nodir/bull.ans", "bull.txt", "Path not found\n", false},
      {"bull.ans", "nodir/bull.txt", "Path not found\n", true},
  };
  std::filesystem::create_directory(PathOf("bulletins"));
  WriteScores(std::vector<Player>(10, {"Nobody", "0"}));
  for (const Case& c : cases) {
    WriteFile("sysop.cfg",
              "10\r\n5\r\n100\r\n12\r\nY\r\n" + c.colourFile + "\r\n" + c.plainFile + "\r\n");
    WriteOldBulletins();
    err_.str("");
    EXPECT_EQ(Run({"BULL"}), 1) << c.colourFile;
    EXPECT_EQ(WithoutSysopLine(err_.str()), c.message) << c.colourFile;
    EXPECT_EQ(ReadFile("bull.txt"), "old plain") << c.colourFile;
    if (c.colourWritten) {
      EXPECT_EQ(Lines(ReadFile("bull.ans")).size(), 14u);
      EXPECT_EQ(ReadFile("highbull.dat"), ReadFile("bull.ans"));
    } else {
      EXPECT_EQ(ReadFile("bull.ans"), "old colour");
      EXPECT_EQ(ReadFile("highbull.dat"), "old highbull");
    }
  }
  // The failed write to the name of a directory must not leave a file inside it either.
  EXPECT_TRUE(std::filesystem::is_empty(PathOf("bulletins")));
}

}  // namespace
}  // namespace tangloom::util
