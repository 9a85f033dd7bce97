#include "common/game_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/textrec.h"
#include "testing/temp_dir.h"

namespace tangloom {
namespace {

// The records of a score table's text, read as both programs read them.
std::vector<ScoreRecord> RecordsOf(const std::string& text) {
  RecordReader in(text, "score.dat");
  const double declared = in.ReadNumber();
  std::vector<ScoreRecord> records;
  for (double i = 1; i <= declared; ++i) records.push_back(ReadScoreRecord(in));
  EXPECT_TRUE(in.AtEnd());
  return records;
}

TEST(FreshTablesTest, GameResetWritesTenNobodiesAtZero) {
  std::string expected = "10\r\n";
  for (int i = 0; i < 10; ++i) expected += "\"Nobody\",\"01-05-2027\",0\r\n";
  EXPECT_EQ(FreshScoreTableText("01-05-2027"), expected);
  EXPECT_EQ(MonthLeaderText(FreshMonthLeader(100)), "100,\"Sysop\"\r\n");
}

TEST(FreshTablesTest, UtilityResetWritesTheZeroScoresAsQuotedText) {
  std::string expected = "10\r\n";
  for (int i = 0; i < 10; ++i) expected += "\"Nobody\",\"12-21-2024\",\"0\"\r\n";
  EXPECT_EQ(UtilityFreshScoreTableText("12-21-2024"), expected);
  EXPECT_EQ(MonthLeaderText(FreshMonthLeader(0)), "0,\"Sysop\"\r\n");
  EXPECT_EQ(ListDateText(kNoListDate), "\"01-01-90\"\r\n");
}

TEST(FreshTablesTest, BothResetsReadAsTheSameRecords) {
  const std::vector<ScoreRecord> game = RecordsOf(FreshScoreTableText("03-01-2027"));
  const std::vector<ScoreRecord> utility = RecordsOf(UtilityFreshScoreTableText("03-01-2027"));
  ASSERT_EQ(game.size(), 10u);
  ASSERT_EQ(utility.size(), 10u);
  for (size_t i = 0; i < game.size(); ++i) {
    EXPECT_EQ(game[i].name, "Nobody");
    EXPECT_EQ(game[i].date, "03-01-2027");
    EXPECT_EQ(game[i].score, 0);
    EXPECT_EQ(utility[i].name, game[i].name);
    EXPECT_EQ(utility[i].date, game[i].date);
    EXPECT_EQ(utility[i].score, game[i].score);
  }
}

TEST(ScoreRecordTest, WrittenRecordsReadBack) {
  ScoreTable table;
  table.records = {{"Joe 'Ace' Smith", "12-21-2026", 1250}, {"Cy", "12-01-2026", -5}};
  const std::string text = ScoreTableText(table);
  EXPECT_EQ(text, "2\r\n\"Joe 'Ace' Smith\",\"12-21-2026\",1250\r\n\"Cy\",\"12-01-2026\",-5\r\n");
  const std::vector<ScoreRecord> read = RecordsOf(text);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "Joe 'Ace' Smith");
  EXPECT_EQ(read[1].score, -5);
  // A double quote in a name is stored as an apostrophe.
  EXPECT_EQ(ScoreRecordText({"Joe \"Ace\"", "12-21-2026", 0}),
            "\"Joe 'Ace'\",\"12-21-2026\",0\r\n");
}

TEST(ScoreRecordTest, ScoresRoundToWholeNumbers) {
  RecordReader in("\"A\",\"d\",2.5\r\n\"B\",\"d\",-7.6\r\n\"C\",\"d\",x\r\n", "score.dat");
  EXPECT_EQ(ReadScoreRecord(in).score, 2);
  EXPECT_EQ(ReadScoreRecord(in).score, -8);
  EXPECT_EQ(ReadScoreRecord(in).score, 0);
}

// A word list read line by line gives the words and categories reading the
// whole file gives, whatever the form of a line and wherever it lies in a
// 64-byte block or against the file's end.
TEST(WordListReaderTest, ReadsAsTheWholeFileReads) {
  testing::TempDir dir;
  using namespace std::string_literals;
  const std::vector<std::string> forms = {
      "\"APPLE\",\"FRUIT\"\r\n",
      "\"\",\"\"\r\n",
      "\"TAB\tBED\",\"X\x01Y\"\r\n"s,
      "\"A\",\"B\"\n",
      "\"A\" ,\"B\"\r\n",
      "\"A\",\"B\",\"C\"\r\n",
      "\"A\"\"B\",\"C\"\r\n",
      "\"A\",\"B\"\r\r\n",
      "APPLE,FRUIT\r\n",
      "\"" + std::string(70, 'w') + "\",\"LONG\"\r\n",
  };
  const std::string tail = "\"" + std::string(70, 't') + "\",\"T\"\r\n";
  for (const std::string& form : forms) {
    for (int shift = 0; shift < 64; ++shift) {
      for (bool last : {false, true}) {
        const std::string text =
            "\"" + std::string(shift, 'p') + "\",\"L\"\r\n" + form + (last ? "" : tail + tail);
        SCOPED_TRACE(form + " at " + std::to_string(shift));
        dir.Write("WORD1.TXT", text);
        RecordReader whole(text, "WORD1.TXT");
        WordListReader in(dir.File("WORD1.TXT"));
        while (!whole.AtEnd()) {
          const std::string word = whole.ReadText();
          if (whole.AtEnd()) break;
          const std::string category = whole.ReadText();
          const WordListReader::Entry& got = in.Next();
          ASSERT_EQ(got.word, word);
          ASSERT_EQ(got.category, category);
        }
      }
    }
  }
}

TEST(WordListFileTest, NumberedListsAreUpperCase) {
  EXPECT_EQ(WordListFile(1), "WORD1.TXT");
  EXPECT_EQ(WordListFile(50), "WORD50.TXT");
}

}  // namespace
}  // namespace tangloom
