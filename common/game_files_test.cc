// SPDX-License-Identifier: MIT
#include "common/game_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"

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

// Every record of `text` as Next reads it one by one, and where each begins.
struct PlainList {
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<uint64_t> starts;
};

PlainList ReadPlainly(WordListReader& in) {
  PlainList list;
  in.Rewind();
  for (;;) {
    const uint64_t start = in.Offset();
    try {
      const WordListReader::Entry& entry = in.Next();
      list.entries.emplace_back(entry.word, entry.category);
      list.starts.push_back(start);
    } catch (const FileError&) {
      return list;
    }
  }
}

// From the start to record k + 1 by skips of at most `runMost` records, a
// record the skip refuses read by Next, as the tournament does.
void ReachBySkips(WordListReader& in, size_t k, size_t runMost) {
  in.Rewind();
  size_t place = 0;
  while (place < k) {
    const size_t passed = in.Skip(std::min(runMost, k - place));
    ASSERT_LE(passed, std::min(runMost, k - place));
    if (passed == 0) {
      in.Next();
      ++place;
    }
    place += passed;
  }
}

// Reaching each record by skips lands where reading one by one does, with the same
// record next; past the last record Next still fails.
// Record k + 1 (0: the first) is where the plain reader found it and reads
// as it did; past the last, nothing more reads.
void ExpectRecordReadAsPlain(WordListReader& in, const PlainList& plain, size_t k) {
  if (k == plain.entries.size()) {
    EXPECT_THROW(in.Next(), FileError);
    return;
  }
  ASSERT_EQ(in.Offset(), plain.starts[k]);
  const WordListReader::Entry& got = in.Next();
  ASSERT_EQ(got.word, plain.entries[k].first);
  ASSERT_EQ(got.category, plain.entries[k].second);
}

void ExpectSkipsReadAsNext(WordListReader& in, const PlainList& plain, size_t runMost) {
  for (size_t k = 0; k <= plain.entries.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k + 1) + ", runs of " + std::to_string(runMost));
    ASSERT_NO_FATAL_FAILURE(ReachBySkips(in, k, runMost));
    if (k == plain.entries.size()) {
      EXPECT_EQ(in.Skip(runMost), 0u);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRecordReadAsPlain(in, plain, k));
  }
}

// The lines the skip must not take as records of two plain texts, each at
// every place in a list and at every offset in a 64-byte block.
TEST(WordListReaderTest, SkipsAsNextReads) {
  testing::TempDir dir;
  using namespace std::string_literals;
  const std::vector<std::string> awkward = {
      "\r\n",
      "\r",
      "\n",
      "\"A\",\"B\"\n",
      "\"A\",\"B\"\r",
      "\"A\",\"B\"\r\r\n",
      "\"A\",\"B\"\n\r",
      "APPLE,FRUIT\r\n",
      "\"APPLE\",FRUIT\r\n",
      "APPLE,\"FRUIT\"\r\n",
      "\"A,B\",\"C,D\"\r\n",
      "\"AB\"\r\n",
      "\"A\",\"B\r\n",
      "\"A\",\"B\",\"\r\n",
      "\"A\",\"B\",\"C\"\r\n",
      "\"A\"\"B\",\"C\"\r\n",
      "\"A\",\"\"B\",\"C\"\r\n",
      "\"A\" ,\"B\"\r\n",
      " \"A\",\"B\"\r\n",
      "\"A\",\"B\" \r\n",
      "\"A\x1a\",\"B\"\r\n"s,
      "\x1a\r\n"s,
      "\"A\tB\",\"C\"\r\n",
      "\"A\x7f\",\"C\"\r\n",
      "\"A\r\nB\",\"C\"\r\n",
      "\"A\nB\",\"C\"\r\n",
      "\"A\",\"B\"",
      "\"A\",\"B",
      "\"" + std::string(70, 'w') + "\",\"LONG\"\r\n",
  };
  constexpr int kLines = 6;
  for (size_t form = 0; form < awkward.size(); ++form) {
    const std::string& line = awkward[form];
    for (int at = 0; at <= kLines; ++at) {
      for (int shift = 0; shift < 64; ++shift) {
        std::string text;
        for (int i = 0; i <= kLines; ++i) {
          if (i == at) text += line;
          if (i < kLines) {
            text += "\"" + std::string(i == 0 ? shift : 1 + i * 5 % 9, 'p') + "\",\"" +
                    std::string(i % 3, 'c') + "\"\r\n";
          }
        }
        SCOPED_TRACE("form " + std::to_string(form) + " at line " + std::to_string(at) +
                     ", shift " + std::to_string(shift));
        dir.Write("WORD1.TXT", text);
        WordListReader in(dir.File("WORD1.TXT"));
        const PlainList plain = ReadPlainly(in);
        ExpectSkipsReadAsNext(in, plain, 1000);
        if (shift % 16 == 0) ExpectSkipsReadAsNext(in, plain, 2);
      }
    }
  }
}

// Long lists of plain and awkward lines mixed, passed over by long runs and
// across the reader's refills.
TEST(WordListReaderTest, SkipsRandomListsAsNextReads) {
  testing::TempDir dir;
  std::mt19937 random(20261224);
  const std::string pieces = "\"\",,\r\n\x1a\tAB";
  for (int list = 0; list < 40; ++list) {
    std::string text;
    // The long ones mostly plain, reached at a few far places.
    const int lines = list < 4 ? 20000 : 300;
    const int awkwardEvery = list < 4 ? 500 : 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < lines; ++i) {
      if (static_cast<int>(random() % awkwardEvery) == 0) {
        const size_t length = random() % 12;
        for (size_t j = 0; j < length; ++j) text += pieces[random() % pieces.size()];
      } else {
        text += "\"" + std::string(random() % 40, 'a' + static_cast<char>(random() % 26)) +
                "\",\"" + std::string(random() % 20, 'C') + "\"\r\n";
      }
    }
    SCOPED_TRACE("list " + std::to_string(list));
    dir.Write("WORD1.TXT", text);
    WordListReader in(dir.File("WORD1.TXT"));
    const PlainList plain = ReadPlainly(in);
    if (lines > 1000) {
      // A few far places, each reached from the start in runs of any length.
      for (int n = 0; n < 8; ++n) {
        const size_t k = random() % (plain.entries.size() + 1);
        const size_t runMost = 1 + random() % 5000;
        ASSERT_NO_FATAL_FAILURE(ReachBySkips(in, k, runMost));
        ASSERT_NO_FATAL_FAILURE(ExpectRecordReadAsPlain(in, plain, k));
      }
    } else {
      ExpectSkipsReadAsNext(in, plain, 1000);
    }
  }
}

// Plain lines of every length, across blocks and refills, go in one call.
TEST(WordListReaderTest, SkipsPlainLinesAtOnce) {
  testing::TempDir dir;
  std::mt19937 random(7);
  std::string text;
  std::vector<uint64_t> starts;
  for (int i = 0; i < 20000; ++i) {
    starts.push_back(text.size());
    text += "\"" + std::string(random() % 70, 'w') + "\",\"" + std::string(random() % 30, 'c') +
            "\"\r\n";
  }
  dir.Write("WORD1.TXT", text);
  WordListReader in(dir.File("WORD1.TXT"));
  EXPECT_EQ(in.Skip(12345), 12345u);
  EXPECT_EQ(in.Offset(), starts[12345]);
  EXPECT_EQ(in.Skip(100000), 20000u - 12345u);
  EXPECT_EQ(in.Offset(), text.size());
  EXPECT_THROW(in.Next(), FileError);
}

TEST(WordListFileTest, NumberedListsAreUpperCase) {
  EXPECT_EQ(WordListFile(1), "WORD1.TXT");
  EXPECT_EQ(WordListFile(50), "WORD50.TXT");
}

}  // namespace
}  // namespace tangloom
