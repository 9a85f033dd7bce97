// SPDX-License-Identifier: MIT
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/random.h"
#include "util/test_support.h"

namespace tangloom::util {
namespace {

// Runs the TOURNY mode from command word to written file and checks the list, the progress output
// and the exit status. Every generated record spells out its list and place, and the fixture
// remembers it, so a line read back from "tourny.txt" can be traced to its draw. A test writes the
// configuration and the word lists first, then runs, then compares. The clock is an input too: it
// is read once per puzzle to seed the generator, so some tests replace it to repeat the draws or
// to change files in the middle of a run.
struct Origin {
  int list = 0;
  int position = 0;
};

// Splits at CR LF only. A last line without its line end gets a suffix that no remembered record
// has, so a cut-off list fails the lookup in Origins(): "a\r\nb" gives "a" and "b<no line end>".
// Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class TournyTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    WriteFile("scr007.dat", "TOURNY SCREEN\r\n");
    // A moving clock gives each puzzle another seed. Tests that need their own readings assign
    // clock_ again before Run().
    clock_ = SteppingClock(TestDay(), 0.37);
  }

  // The first three lines are the puzzles per game, the number of lists and the records drawn from
  // per list. The word count is what the draw goes by, not the real length of a file, so a test
  // may let the two differ.
  void Configure(int puzzles, int lists, int words) {
    WriteFile("sysop.cfg", std::to_string(puzzles) + "\r\n" + std::to_string(lists) + "\r\n" +
                               std::to_string(words) + "\r\n12\r\nY\r\nbull.ans\r\nbull.txt\r\n");
  }

  // List `list` under `name` with `records` records, each telling where it
  // stands; its records are remembered for Origins().
  void WriteList(const std::string& name, int list, int records) {
    std::string text;
    for (int position = 1; position <= records; ++position) {
      std::string record = "\"L" + std::to_string(list) + "P" + std::to_string(position) +
                           "\",\"CATEGORY " + std::to_string(list) + "\"";
      // Kept without the line end, since Lines() strips it: list 2, place 7 is remembered as
      // "L2P7","CATEGORY 2" with its quotes. Writing a list again never forgets records, so those
      // drawn from an earlier, longer version can still be traced.
      origins_[record] = {list, position};
      text += record + "\r\n";
    }
    WriteFile(name, text);
  }

  // Both ends are included: 1 to 6 writes WORD1.TXT to WORD6.TXT.
  void WriteLists(int first, int last, int records) {
    for (int list = first; list <= last; ++list) {
      WriteList("WORD" + std::to_string(list) + ".TXT", list, records);
    }
  }

  // Where each record of "tourny.txt" came from; a record found in no list
  // fails the test.
  std::vector<Origin> Origins() {
    std::vector<Origin> found;
    for (const std::string& line : Lines(ReadFile("tourny.txt"))) {
      auto it = origins_.find(line);
      // EXPECT rather than ASSERT, because ASSERT needs a function returning void. An unknown line
      // is left out of the result, so the size checks in the callers fail as well.
      EXPECT_NE(it, origins_.end()) << line;
      if (it != origins_.end()) found.push_back(it->second);
    }
    return found;
  }

  std::map<std::string, Origin> origins_;
};

// Draws up and down a long list, each read on from the last draw or from a
// mark, give the record at the drawn place: the draws made again here with
// the same generator and clock, each list read from its start.
TEST_F(TournyTest, LongListsGiveTheRecordAtEveryDrawnPlace) {
  // 20000 records reach past several marks, which stand 4096 records apart; a draw at place 10000
  // after one at 15000 goes back to the mark after record 8192 and reads on from there.
  Configure(40, 2, 20000);
  WriteLists(1, 2, 20000);
  ASSERT_EQ(Run({"TOURNY"}), 0);
  const std::vector<Origin> origins = Origins();
  ASSERT_EQ(origins.size(), 40u);
  Random random;
  // Made with the same arguments as the clock in SetUp(), so it repeats the readings of the run,
  // provided the run reads its clock once per puzzle and nowhere else.
  ClockSource clock = SteppingClock(TestDay(), 0.37);
  int downwards = 0, last = 0;
  for (const Origin& o : origins) {
    // The order must mirror RunTourny: list first, then the seed, then the place. Swapping any two
    // would set the generators apart and every later comparison would fail.
    const int list = random.Draw(2);
    random.Seed(clock().SecondsOfDay());
    const int place = random.Draw(20000);
    EXPECT_EQ(o.list, list);
    EXPECT_EQ(o.position, place);
    // Counts draws to a smaller place than the draw before, whichever list they fell in. Without a
    // few of these the run would hardly have tried going back to a mark.
    if (place < last) ++downwards;
    last = place;
  }
  EXPECT_GT(downwards, 5);
}

TEST_F(TournyTest, DrawsEveryPuzzleFromTheListsInUse) {
  Configure(10, 5, 100);
  WriteLists(1, 6, 120);  // list 6 and positions past 100 must never be drawn
  ASSERT_EQ(Run({"TOURNY"}), 0);
  const std::vector<Origin> origins = Origins();
  ASSERT_EQ(origins.size(), 10u);
  std::set<std::pair<int, int>> distinct;
  for (const Origin& o : origins) {
    EXPECT_GE(o.list, 1);
    EXPECT_LE(o.list, 5);
    EXPECT_GE(o.position, 1);
    EXPECT_LE(o.position, 100);
    distinct.insert({o.list, o.position});
  }
  // Ten draws from 500 possible places; a generator seeded alike for every puzzle could keep
  // returning to the same few.
  EXPECT_GT(distinct.size(), 5u);  // reseeded from the moving clock
  EXPECT_EQ(err_.str(), "");       // no old list is no complaint
}

TEST_F(TournyTest, SingleListReadsOnlyWord1) {
  Configure(20, 1, 30);
  WriteList("word1.txt", 1, 30);
  // Lists 2 to 5 exist so that a wrong choice of list shows up as a foreign origin instead of a
  // missing file.
  WriteLists(2, 5, 30);
  ASSERT_EQ(Run({"TOURNY"}), 0);
  const std::vector<Origin> origins = Origins();
  ASSERT_EQ(origins.size(), 20u);
  for (const Origin& o : origins) EXPECT_EQ(o.list, 1);
}

TEST_F(TournyTest, NoMoreThanFiftyLists) {
  Configure(300, 80, 3);
  // The lists above the limit are written too: a draw of, say, 63 would then succeed and be caught
  // by the check on the highest list.
  WriteLists(1, 80, 3);
  ASSERT_EQ(Run({"TOURNY"}), 0);
  const std::vector<Origin> origins = Origins();
  ASSERT_EQ(origins.size(), 300u);
  int highest = 0;
  for (const Origin& o : origins) highest = std::max(highest, o.list);
  EXPECT_LE(highest, 50);
  // The upper bound alone would also hold if the limit were far too low. With 300 even draws from
  // 50 lists, missing all of 41 to 50 is next to impossible.
  EXPECT_GT(highest, 40);
}

TEST_F(TournyTest, FirstListComesFromTheUnseededGenerator) {
  Configure(5, 50, 3);
  WriteLists(1, 50, 3);
  std::vector<std::vector<Origin>> runs;
  for (double startHour : {1.0, 15.5}) {
    ClockReading start = TestDay();
    // The cast cuts 15.5 to 15, so the two runs start at 1:02 and at 15:47.
    start.hour = static_cast<int>(startHour);
    start.minute = startHour == 1.0 ? 2 : 47;
    clock_ = SteppingClock(start, 0.11);
    ASSERT_EQ(Run({"TOURNY"}), 0);
    runs.push_back(Origins());
  }
  ASSERT_EQ(runs[0].size(), 5u);
  ASSERT_EQ(runs[1].size(), 5u);
  // The first list is drawn before the first seed, so it is the same whatever the time. The list
  // of puzzle 2 is drawn after puzzle 1 has seeded from the clock, which is why the comparison
  // below starts at index 1.
  EXPECT_EQ(runs[0][0].list, runs[1][0].list);
  bool differ = false;
  for (size_t i = 1; i < 5; ++i) differ |= runs[0][i].list != runs[1][i].list;
  EXPECT_TRUE(differ);  // later lists follow the clock
}

TEST_F(TournyTest, NoPuzzlesLeaveNoList) {
  WriteLists(1, 5, 10);
  // The puzzle loop never runs for zero or a negative number. Nothing is drawn, so the old list is
  // deleted, and only the screen is printed, with no progress lines.
  for (int puzzles : {0, -3}) {
    Configure(puzzles, 5, 10);
    WriteFile("tourny.txt", "\"OLD\",\"LIST\"\r\n");
    out_.str("");
    err_.str("");
    ASSERT_EQ(Run({"TOURNY"}), 0);
    EXPECT_FALSE(Exists("tourny.txt"));
    EXPECT_EQ(out_.str(), "TOURNY SCREEN\r\n");
    EXPECT_EQ(err_.str(), "");
  }
}

TEST_F(TournyTest, ShowsProgress) {
  Configure(3, 5, 10);
  WriteLists(1, 5, 10);
  ASSERT_EQ(Run({"TOURNY"}), 0);
  // Percentages are rounded down: puzzle 2 of 3 is 66.67 and shows as 66. Away from a terminal the
  // figures follow one another without cursor moves.
  EXPECT_EQ(out_.str(), "TOURNY SCREEN\r\n 1 \n 33 \n 2 \n 66 \n 3 \n 100 \n");
}

TEST_F(TournyTest, PositionsProgressOnATerminal) {
  Configure(3, 5, 10);
  WriteLists(1, 5, 10);
  terminal_ = true;
  ASSERT_EQ(Run({"TOURNY"}), 0);
  // The same figures as in the plain run, with the screen cleared first, the puzzle number put at
  // row 10, column 18 and the percentage at row 11, column 20.
  EXPECT_EQ(out_.str(),
            "\x1b[2J\x1b[HTOURNY SCREEN\r\n"
            "\x1b[10;18H 1 \n\x1b[11;20H 33 \n"
            "\x1b[10;18H 2 \n\x1b[11;20H 66 \n"
            "\x1b[10;18H 3 \n\x1b[11;20H 100 \n");
}

// A framed screen ending on row 21: the prompt must come below it, not under
// the progress figures on row 12.
TEST_F(TournyTest, TerminalScreenInItsCharacterSetWithTheCursorBelow) {
  Configure(1, 5, 10);
  WriteLists(1, 5, 10);
  WriteFile("scr007.dat", "\x1b[1;1H\xC9\xCD\xBB\r\n\x1b[2;1H\xC8\xCD\xBC\x1b[20;1H\r\n");
  struct Case {
    bool terminal;
    bool utf8;
    std::string out;
  };
  // One puzzle only, so its percentage is already 100. The closing move to row 21 belongs to the
  // terminal cases alone and is added there.
  const std::string progress = "\x1b[10;18H 1 \n\x1b[11;20H 100 \n";
  const std::vector<Case> cases = {
      {true, true,
       "\x1b[2J\x1b[H\x1b[1;1H\u2554\u2550\u2557\r\n\x1b[2;1H\u255A\u2550\u255D\x1b[20;1H\r\n" +
           progress + "\x1b[21;1H"},
      {true, false,
       "\x1b[2J\x1b[H\x1b[1;1H\xC9\xCD\xBB\r\n\x1b[2;1H\xC8\xCD\xBC\x1b[20;1H\r\n" + progress +
           "\x1b[21;1H"},
      // Not a terminal: the bytes as they are, whatever the locale.
      {false, true, "\x1b[1;1H\xC9\xCD\xBB\r\n\x1b[2;1H\xC8\xCD\xBC\x1b[20;1H\r\n 1 \n 100 \n"},
  };
  for (const Case& c : cases) {
    out_.str("");
    terminal_ = c.terminal;
    utf8_ = c.utf8;
    ASSERT_EQ(Run({"TOURNY"}), 0);
    // The two flags label a failure: "10" is a terminal without UTF-8.
    EXPECT_EQ(out_.str(), c.out) << c.terminal << c.utf8;
  }
}

// Dividing before multiplying would lose some of these: 0.29 * 100 is slightly below 29 in binary
// floating point and would be cut to 28.
TEST_F(TournyTest, PercentagesOfAHundredAreWhole) {
  Configure(100, 1, 5);
  WriteList("word1.txt", 1, 5);
  ASSERT_EQ(Run({"TOURNY"}), 0);
  std::string expected = "TOURNY SCREEN\r\n";
  for (int i = 1; i <= 100; ++i)
    expected += " " + std::to_string(i) + " \n " + std::to_string(i) + " \n";
  EXPECT_EQ(out_.str(), expected);
}

TEST_F(TournyTest, MissingScreenFileIsOnlyAComplaint) {
  std::filesystem::remove(PathOf("scr007.dat"));
  WriteFile("tourny.txt", "\"OLD\",\"LIST\"\r\n");
  Configure(2, 5, 10);
  WriteLists(1, 5, 10);
  ASSERT_EQ(Run({"TOURNY"}), 0);
  EXPECT_EQ(err_.str(), "File not found - scr007.dat\n");
  EXPECT_EQ(out_.str(), " 1 \n 50 \n 2 \n 100 \n");
  // The old record is in no written list, so Origins() would also fail if it were still there.
  EXPECT_EQ(Origins().size(), 2u);
}

TEST_F(TournyTest, OldListStaysUntilTheNewOneIsComplete) {
  const std::string old = "\"OLD\",\"LIST\"\r\n";
  std::filesystem::remove(PathOf("scr007.dat"));
  WriteFile("TOURNY.TXT", old);
  Configure(4, 5, 10);
  WriteLists(1, 5, 10);
  std::vector<std::string> seenDuringRun;
  ClockSource moving = SteppingClock(TestDay(), 0.37);
  // The clock is read inside each puzzle, after the list is open and before its record is drawn,
  // so each reading can look at the list file in the middle of the run.
  clock_ = [&] {
    seenDuringRun.push_back(ReadFile("TOURNY.TXT"));
    return moving();
  };
  ASSERT_EQ(Run({"tourny"}), 0);
  ASSERT_EQ(seenDuringRun.size(), 4u);
  for (const std::string& seen : seenDuringRun) EXPECT_EQ(seen, old);
  EXPECT_FALSE(Exists("tourny.txt"));  // the old file was replaced, not joined by another
  // The new list took over the upper-case name of the old file; Origins() reads the lower-case
  // one.
  std::filesystem::rename(PathOf("TOURNY.TXT"), PathOf("tourny.txt"));
  EXPECT_EQ(Origins().size(), 4u);
  EXPECT_EQ(err_.str(), "File not found - scr007.dat\n");
}

TEST_F(TournyTest, ShortListStopsWithTheRecordsDrawnSoFar) {
  Configure(30, 1, 100);
  WriteList("word1.txt", 1, 100);
  WriteFile("tourny.txt", "\"OLD\",\"LIST\"\r\n");
  // From the fourth draw on, the list holds half the records it should.
  int readings = 0;
  ClockSource moving = SteppingClock(TestDay(), 0.37);
  clock_ = [&] {
    // The third puzzle has already checked its open list when this reading comes. The fourth finds
    // the file changed, opens it again and can then draw a place past 50, which ends the run.
    if (++readings == 3) WriteList("word1.txt", 1, 50);
    return moving();
  };
  EXPECT_EQ(Run({"TOURNY"}), 1);
  EXPECT_EQ(WithoutSysopLine(err_.str()), "Input past end of file\n");
  // The progress names the puzzle whose draw failed: the line before its percentage.
  std::vector<std::string> shown;
  std::istringstream progress(out_.str());
  for (std::string line; std::getline(progress, line);) shown.push_back(line);
  ASSERT_GE(shown.size(), 3u);
  // The last line shown is the percentage, so the puzzle number is the one before it. Progress is
  // printed before the draw, so the failed puzzle is shown although it adds no record.
  const int failed = std::stoi(shown[shown.size() - 2]);
  ASSERT_GT(failed, 3);
  const std::vector<Origin> origins = Origins();
  EXPECT_EQ(origins.size(), static_cast<size_t>(failed - 1));
  for (size_t i = 3; i < origins.size(); ++i) EXPECT_LE(origins[i].position, 50);
}

TEST_F(TournyTest, MissingListStopsWithTheRecordsDrawnSoFar) {
  Configure(6, 1, 10);
  WriteList("word1.txt", 1, 10);
  int readings = 0;
  clock_ = [&] {
    // The third draw still works through the reader that is already open. The fourth puzzle sees
    // that the file is gone, and opening it again fails, which leaves three records.
    if (++readings == 3) std::filesystem::remove(PathOf("word1.txt"));
    return TestDay();
  };
  EXPECT_EQ(Run({"TOURNY"}), 1);
  EXPECT_EQ(WithoutSysopLine(err_.str()), "File not found\n");
  EXPECT_EQ(Origins().size(), 3u);
}

TEST_F(TournyTest, FailureBeforeAnyDrawLeavesNoList) {
  Configure(4, 3, 10);
  WriteFile("tourny.txt", "\"OLD\",\"LIST\"\r\n");  // no word lists at all
  EXPECT_EQ(Run({"TOURNY"}), 1);
  EXPECT_EQ(WithoutSysopLine(err_.str()), "File not found\n");
  // With nothing drawn the failure path deletes the old list instead of keeping it.
  EXPECT_FALSE(Exists("tourny.txt"));
}

}  // namespace
}  // namespace tangloom::util
