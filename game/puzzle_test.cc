// SPDX-License-Identifier: MIT
// Drawing puzzles: lists, records, bonuses, rejected words and the shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/failure.h"
#include "common/numbers.h"
#include "game/testing/fixture.h"

namespace tangloom::game::testing {
namespace {

// Drives the drawing, bonus and shuffle code of Game directly, without running a whole call. The
// fixture writes the category file, loads it and sets a plain configuration; a test then writes
// its word lists, changes the settings it needs and calls Draw, EvaluateBonus or ShuffleWord.
// Results are read from the public fields of the game and from the text sent down the line. Random
// results are checked by repeating over many seeds and comparing the whole set of values seen.
class PuzzleTest : public ::testing::Test {
 protected:
  PuzzleTest() {
    h.RemoteCall();
    h.dir.Write("tangloom.cat", CategoryText());
    game.BonusCategories = ReadBonusCategories();
    // One list, one word per list and no tournament play: tests that leave a setting alone rely on
    // these values.
    game.config = {10, 1, 1, 12, "N", "bullcol.ans", "bullmono.txt"};
  }

  /// One draw a little later than the one before, so that each is seeded anew.
  void Draw() {
    h.clock.Advance(0.37);
    game.DrawPuzzle();
  }

  DoorHarness h;
  // Declared after h, because it is built on h.door and has to be destroyed before it.
  Game game{h.door};
};

// Gives LIST01 to LIST50: six letters, so a draw never rejects the word, and the word tells which
// list it came from.
std::string ListWord(int n) {
  return "LIST" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

TEST_F(PuzzleTest, ListCountChoosesTheLists) {
  for (int n = 1; n <= 50; ++n) {
    // List 1 is on disk only as word1.txt, yet draws from several lists ask for WORD1.TXT and have
    // to find it too.
    h.dir.Write(n == 1 ? "word1.txt" : "WORD" + std::to_string(n) + ".TXT",
                "\"" + ListWord(n) + "\",\"CLUE\"\r\n");
  }
  struct Case {
    float listCount;
    int lowest, highest;
  };
  for (const Case& c : std::vector<Case>{{1, 1, 1}, {2, 1, 2}, {60, 1, 50}}) {
    SCOPED_TRACE(c.listCount);
    game.config.ListCount = c.listCount;
    std::set<std::string> seen;
    // With 50 lists an even draw misses a given list 1500 times running with a chance of 0.98 to
    // the power 1500, about 7 in 10^14, so the set seen can be compared exactly.
    for (int i = 0; i < 1500; ++i) {
      Draw();
      seen.insert(game.CurrentWord);
      EXPECT_EQ(game.CurrentCategory, "CLUE");
    }
    std::set<std::string> expected;
    for (int n = c.lowest; n <= c.highest; ++n) expected.insert(ListWord(n));
    EXPECT_EQ(seen, expected);
  }
  EXPECT_EQ(game.config.ListCount, 50);  // above 50 counts as 50 from then on
}

TEST_F(PuzzleTest, RecordNumberRunsFromOneToWordsPerList) {
  h.dir.Write("word1.txt", Crlf("\"FIRST\",\"ONE\"\n\"SECOND\",\"TWO\"\n\"THIRD\",\"THREE\"\n"));
  struct Case {
    float wordsPerList;
    std::set<std::string> words;
  };
  // One word per list must give the first record only; three must reach both the first and the
  // last, which shows that the record number starts at 1 and includes the upper end.
  for (const Case& c : std::vector<Case>{{1, {"FIRST"}}, {3, {"FIRST", "SECOND", "THIRD"}}}) {
    game.config.WordsPerList = c.wordsPerList;
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) {
      Draw();
      seen.insert(game.CurrentWord);
    }
    EXPECT_EQ(seen, c.words);
  }
}

TEST_F(PuzzleTest, ListShorterThanWordsPerListFails) {
  h.dir.Write("word1.txt", Crlf("\"FIRST\",\"ONE\"\n\"SECOND\",\"TWO\"\n"));
  game.config.WordsPerList = 5;
  ErrorCode code = ErrorCode::kNone;
  try {
    // Record numbers 1 and 2 succeed and only 3 to 5 run past the end, so one draw may pass; a
    // hundred of them practically cannot.
    for (int i = 0; i < 100; ++i) Draw();
  } catch (const FileError& failure) {
    code = failure.code();
  }
  EXPECT_EQ(code, ErrorCode::kInputPastEnd);
}

TEST_F(PuzzleTest, MissingListFails) {
  // The fixture writes no word list, so whichever of the three numbers is drawn, its file is
  // missing.
  game.config.ListCount = 3;
  ErrorCode code = ErrorCode::kNone;
  try {
    Draw();
  } catch (const FileError& failure) {
    code = failure.code();
  }
  EXPECT_EQ(code, ErrorCode::kFileNotFound);
}

// Cursor to row 20, column 20, then bright magenta on black. The text stops before the number,
// since NumberText brings its own leading space, as in " 78 points!".
const std::string kBonusLine = "\x1b[20;20f\x1b[1;35;40mBONUS POINTS! This word is worth an extra";

TEST_F(PuzzleTest, BonusForLengthAndCategories) {
  struct Case {
    const char* word;
    const char* category;
    int lowest, highest;  // the bonus added
    bool line;
  };
  const std::vector<Case> cases = {
      {"BASKETBALL", "GAME", 60, 60, true},  // 10 letters, no category
      {"ABCDEFGHI", "", 54, 54, true},       // 9 letters
      {"ABCDEFGHIJKL", "", 72, 72, true},    // 12 letters
      {"DULCIMER", "GAME", 0, 0, false},     // 8 letters, no category
      {"OCARINA", "MUSICAL INSTRUMENT", 50, 89, true},
      {"OCARINA", "musical Instrument", 50, 89, true},  // the clue is folded
      {"OCARINA", "CAT20", 50, 89, true},               // the last entry counts too
      {"BASKETBALL", "ANIMAL", 110, 149, true},
      {"OCARINA", "DRINK", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " / " + c.category);
    std::set<int> bonuses;
    // A category pays one of 40 values, 50 to 89; 2000 seeds give each about 50 chances to turn
    // up.
    for (int i = 0; i < 2000; ++i) {
      game.random.Seed(i * 0.731);
      // EvaluateBonus adds to WordBonus, so it has to start from 0 for the bonus of a single word
      // to be seen.
      game.WordBonus = 0;
      game.CurrentWord = c.word;
      game.CurrentCategory = c.category;
      // Remembers where the output ends now, so that only the line of this one evaluation is
      // compared.
      const size_t before = h.line.output().size();
      game.EvaluateBonus();
      const std::string sent = h.line.output().substr(before);
      const int bonus = static_cast<int>(game.WordBonus);
      bonuses.insert(bonus);
      if (c.line) {
        ASSERT_EQ(sent, kBonusLine + NumberText(game.WordBonus) + " points!\x07");
      } else {
        ASSERT_EQ(sent, "");
      }
    }
    EXPECT_EQ(*bonuses.begin(), c.lowest);
    EXPECT_EQ(*bonuses.rbegin(), c.highest);
    if (c.lowest != c.highest) {
      // As many different values as the range is wide means no gap: 89 - 50 + 1 = 40 for a
      // category alone.
      EXPECT_EQ(bonuses.size(), size_t(c.highest - c.lowest + 1));
    }
  }
}

TEST_F(PuzzleTest, EntryWithLowerCaseNeverMatchesAndDoubleEntryPaysTwice) {
  std::string categories = "\"Animal\"\r\n\"BIRD\"\r\n\"BIRD\"\r\n\"\"\r\n";
  // Sixteen fillers after the four entries above make twenty, the number of categories the file
  // has to hold.
  for (int i = 5; i <= 20; ++i) categories += "\"X" + std::to_string(i) + "\"\r\n";
  h.dir.Write("tangloom.cat", categories);
  // The constructor has already loaded the usual categories, so the new file must be read again.
  game.BonusCategories = ReadBonusCategories();
  struct Case {
    const char* category;
    int lowest, highest;  // bounds of the bonus added
    int reached;          // a value beyond one entry's reach, when paid twice
  };
  // The clue is folded to upper case but the entries are not, so "Animal" can never match. BIRD
  // stands twice and pays twice, 2 x 50 = 100 to 2 x 89 = 178; reaching 150 is beyond a single
  // entry's 89.
  for (const Case& c : std::vector<Case>{
           {"Animal", 0, 0, 0}, {"animal", 0, 0, 0}, {"bird", 100, 178, 150}, {"", 50, 89, 89}}) {
    SCOPED_TRACE(c.category);
    std::set<int> bonuses;
    for (int i = 0; i < 3000; ++i) {
      game.random.Seed(i * 0.517);
      game.WordBonus = 0;
      game.CurrentWord = "ROBIN";
      game.CurrentCategory = c.category;
      game.EvaluateBonus();
      bonuses.insert(static_cast<int>(game.WordBonus));
    }
    EXPECT_GE(*bonuses.begin(), c.lowest);
    EXPECT_LE(*bonuses.rbegin(), c.highest);
    EXPECT_GE(*bonuses.rbegin(), c.reached);
  }
}

TEST_F(PuzzleTest, TournamentListReadInOrderSkippingUnplayableWordsWithTheirBonus) {
  game.config.TournamentFlag = "y";
  h.dir.Write("tourny.txt", Crlf("\"ABCDEFGHIJKLM\",\"CLUE\"\n\"CAT\",\"ANIMAL\"\n"
                                 "\"HORSES\",\"CLUE\"\n\"ABCDEFGHIJKL\",\"CLUE\"\n"));
  // Nothing of the normal lists is read in tournament play.
  Draw();
  EXPECT_EQ(game.CurrentWord, "HORSES");
  // Every draw, rejected or not, moves the index on by one and reads the list from its top up to
  // that record: 13 letters, then CAT, then HORSES.
  EXPECT_EQ(game.TournamentIndex, 3);
  // The 13 letters left 6 x 13 = 78 in the bonus. HORSES adds nothing, so the remainder is what
  // CAT's category paid.
  const float catBonus = game.WordBonus - 78;
  EXPECT_GE(catBonus, 50);
  EXPECT_LE(catBonus, 89);
  // The rejected words' bonus lines: 78 for the 13 letters, then the sum.
  EXPECT_EQ(h.line.output(), kBonusLine + " 78 points!\x07" + kBonusLine +
                                 NumberText(game.WordBonus) + " points!\x07");

  // The game clears the bonus when a puzzle is settled; here the test has to do it.
  game.WordBonus = 0;
  Draw();
  EXPECT_EQ(game.CurrentWord, "ABCDEFGHIJKL");
  EXPECT_EQ(game.TournamentIndex, 4);
  // Twelve letters are still playable and earn 6 x 12 = 72.
  EXPECT_EQ(game.WordBonus, 72);

  ErrorCode code = ErrorCode::kNone;
  try {
    // The fifth draw asks for record 5 of a list that holds four.
    Draw();
  } catch (const FileError& failure) {
    code = failure.code();
  }
  EXPECT_EQ(code, ErrorCode::kInputPastEnd);
}

TEST_F(PuzzleTest, NormalPlaySkipsThreeAndThirteenLetterWords) {
  h.dir.Write("word1.txt",
              Crlf("\"CAT\",\"ANIMAL\"\n\"ABCDEFGHIJKLM\",\"CLUE\"\n\"HORSE\",\"ANIMAL\"\n"));
  game.config.WordsPerList = 3;
  // Two records of three are unplayable, so many of these calls draw several times before they
  // return HORSE.
  for (int i = 0; i < 200; ++i) {
    Draw();
    ASSERT_EQ(game.CurrentWord, "HORSE");
    ASSERT_EQ(game.ShuffledWord.size(), 5u);
  }
  EXPECT_EQ(game.TournamentIndex, 0);
}

// Lists without a playable word end the call after 1000 draws in a row,
// naming the lists; every rejected word's bonus line is shown up to then.
TEST_F(PuzzleTest, ThousandUnplayableDrawsInARowEndTheCall) {
  struct Case {
    const char* what;
    float listCount;
    std::string tournamentFlag;
    const char* lists;
  };
  const std::vector<Case> cases = {
      {"the single list", 1, "N", "word1.txt"},
      {"three lists", 3, "N", "WORD1.TXT to WORD3.TXT"},
      {"the tournament list", 5, "Y", "tourny.txt"},
  };
  const std::string bad = Crlf("\"CAT\",\"PLANT\"\n\"ABCDEFGHIJKLM\",\"ANIMAL\"\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"word1.txt", "WORD2.TXT", "WORD3.TXT"}) h.dir.Write(name, bad);
    std::string tournament;
    // 600 copies of two records make 1200, so the limit of 1000 draws is reached before the end of
    // the list.
    for (int i = 0; i < 600; ++i) tournament += bad;
    h.dir.Write("tourny.txt", tournament);
    game.config.ListCount = c.listCount;
    game.config.WordsPerList = 2;
    game.config.TournamentFlag = c.tournamentFlag;
    game.TournamentIndex = 0;
    game.WordBonus = 0;
    const size_t before = h.line.output().size();
    try {
      Draw();
      // Draw must throw; coming back with a word is the failure.
      ADD_FAILURE() << game.CurrentWord;
    } catch (const FileError& failure) {
      EXPECT_EQ(failure.path(), c.lists);
      EXPECT_EQ(StopText(failure), std::string("No playable word in ") + c.lists);
      EXPECT_EQ(FileLine("tangl30", failure), std::string("tangl30: ") + c.lists +
                                                  ": no word of 4 to 12 characters in 1000 draws");
    }
    // Every 13-letter word showed its bonus line, with the sum so far.
    const std::string out = h.line.output().substr(before);
    size_t lines = 0;
    for (size_t at = out.find(kBonusLine); at != std::string::npos;
         at = out.find(kBonusLine, at + 1)) {
      ++lines;
    }
    EXPECT_GT(lines, 0u);
    // Normal lists are drawn at random, so the share of 13-letter words varies and only the bounds
    // are certain.
    EXPECT_LE(lines, 1000u);
    EXPECT_TRUE(out.ends_with(kBonusLine + NumberText(game.WordBonus) + " points!\x07"));
    if (c.tournamentFlag == "Y") {
      // The limit is checked before the index moves, so it stops at 1000, not 1001.
      EXPECT_EQ(game.TournamentIndex, 1000);
      // The list alternates CAT, which earns nothing here, with the 13-letter word: 500 of 1000
      // draws show a line.
      EXPECT_EQ(lines, 500u);
    }
  }
}

// A playable word drawn at the last moment is played.
TEST_F(PuzzleTest, APlayableWordOnTheThousandthDrawIsPlayed) {
  game.config.TournamentFlag = "Y";
  std::string tournament;
  // Draws count from 0, so after 999 rejected words HORSE comes at count 999, the last one before
  // the limit throws.
  for (int i = 0; i < 999; ++i) tournament += Crlf("\"CAT\",\"PLANT\"\n");
  h.dir.Write("tourny.txt", tournament + Crlf("\"HORSE\",\"CLUE\"\n"));
  Draw();
  EXPECT_EQ(game.CurrentWord, "HORSE");
  EXPECT_EQ(game.TournamentIndex, 1000);
}

TEST_F(PuzzleTest, ShuffleReachesEveryOrderEvenly) {
  std::map<std::string, int> orders;
  const int draws = 24000;
  for (int i = 0; i < draws; ++i) {
    // ShuffleWord does not reseed, so each round is given a seed of its own.
    game.random.Seed(i * 1.37 + 0.01);
    game.CurrentWord = "ABCD";
    game.ShuffleWord();
    ++orders[game.ShuffledWord];
  }
  std::string word = "ABCD";
  int permutations = 0;
  // ABCD is in sorted order, so next_permutation walks through all 24 orders before it returns
  // false.
  do {
    ++permutations;
    // 1000 expected for each of the 24 orders; six standard deviations.
    EXPECT_GT(orders[word], 810) << word;
    EXPECT_LT(orders[word], 1190) << word;
  } while (std::next_permutation(word.begin(), word.end()));
  // Looking up a missing order above adds it with count 0, so a size over 24 can only come from a
  // string that is no order of ABCD.
  EXPECT_EQ(orders.size(), size_t(permutations));  // nothing but orders of the letters
}

TEST_F(PuzzleTest, ShuffleKeepsEveryLetterOfLongWords) {
  // Repeated letters matter: the shuffle marks places as taken, not letters, so BOOKKEEPER must
  // keep its three Es.
  for (const char* word : {"ABCDEFGHIJKL", "BOOKKEEPER", "AAAA"}) {
    for (int i = 0; i < 50; ++i) {
      game.random.Seed(i * 0.9);
      game.CurrentWord = word;
      game.ShuffleWord();
      // Sorting both words removes the order and leaves only the question whether the letters are
      // the same.
      std::string a = game.ShuffledWord, b = word;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      ASSERT_EQ(a, b);
    }
  }
}

}  // namespace
}  // namespace tangloom::game::testing
