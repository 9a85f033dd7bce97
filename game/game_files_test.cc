// SPDX-License-Identifier: MIT
#include "game/game_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/failure.h"
#include "common/files.h"
#include "common/textrec.h"
#include "platform/testing/fakes.h"
#include "testing/temp_dir.h"

namespace tangloom::game {
namespace {

using tangloom::testing::Crlf;
using TempDir = tangloom::testing::TempWorkDir;

ErrorCode FailureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const FileError& failure) {
    return failure.code();
  }
  return ErrorCode::kNone;
}

TEST(GameConfigTest, ReadsSevenFieldsOnLinesOrSharedLines) {
  TempDir dir;
  for (const char* text : {"10\n5\n100\n3\nY\nbullcol.ans\nbullmono.txt\n",
                           "10,5,100,3,\"Y\",bullcol.ans,bullmono.txt\n",
                           "10,5\n100,3\nY\n"
                           "bullcol.ans,bullmono.txt"}) {
    SCOPED_TRACE(text);
    dir.Write("SYSOP.CFG", Crlf(text));  // names are found whatever their case
    const GameConfig config = ReadGameConfig(kConfigFile);
    EXPECT_EQ(config.PuzzlesPerGame, 10);
    EXPECT_EQ(config.ListCount, 5);
    EXPECT_EQ(config.WordsPerList, 100);
    EXPECT_EQ(config.ResetMonth, 3);
    EXPECT_EQ(config.TournamentFlag, "Y");
    EXPECT_EQ(config.ColourBulletinFile, "bullcol.ans");
    EXPECT_EQ(config.PlainBulletinFile, "bullmono.txt");
  }
}

TEST(GameConfigTest, MissingOrShortFileFails) {
  TempDir dir;
  EXPECT_EQ(FailureOf([] { ReadGameConfig(kConfigFile); }), ErrorCode::kFileNotFound);
  dir.Write("sysop.cfg", Crlf("10\n5\n100\n3\nY\nbullcol.ans\n"));
  EXPECT_EQ(FailureOf([] { ReadGameConfig(kConfigFile); }), ErrorCode::kInputPastEnd);
}

TEST(GameConfigTest, PuzzleCountBeyondAnyGameIsRefused) {
  TempDir dir;
  const auto config = [&](const std::string& puzzles) {
    dir.Write("sysop.cfg", Crlf(puzzles + "\n5\n100\n3\nY\nbullcol.ans\nbullmono.txt\n"));
    return ReadGameConfig(kConfigFile);
  };
  EXPECT_EQ(config("10000").PuzzlesPerGame, 10000);
  EXPECT_EQ(config("-1E30").PuzzlesPerGame, -1e30f);  // ten puzzles, as for 0
  const struct {
    const char* puzzles;
    std::string value;  // as the message shows it
  } cases[] = {{"10000.5", "10000.5"}, {"1E30", "1E+30"}, {"1E99", "3.402823E+38"}};
  for (const auto& [puzzles, value] : cases) {
    SCOPED_TRACE(puzzles);
    try {
      config(puzzles);
      ADD_FAILURE() << "read";
    } catch (const FileError& failure) {
      EXPECT_EQ(StopText(failure),
                "Puzzles per game in sysop.cfg out of range: " + value + " (at most 10000)");
      EXPECT_EQ(FileLine("tglaux", failure),
                "tglaux: sysop.cfg: puzzles per game " + value + " is more than 10000");
    }
  }
}

TEST(GameConfigTest, ResetFormIsFourNumberRecordsAndThreePlainLines) {
  GameConfig config{10, 5, 100, 1, "Y", "c:\\bbs\\bullcol.ans", "bullmono.txt"};
  EXPECT_EQ(ResetConfigText(config, 3),
            "10\r\n5\r\n100\r\n3\r\nY\r\nc:\\bbs\\bullcol.ans\r\nbullmono.txt\r\n");
  config.PuzzlesPerGame = -2;
  config.ListCount = 2.5;
  EXPECT_EQ(ResetConfigText(config, 3).substr(0, 9), "-2\r\n2.5\r\n");
}

TEST(ScoreTableTest, LoadsRecordsWithQuotedZeroScores) {
  TempDir dir;
  dir.Write("score.dat", Crlf("3\n\"Nobody\",\"12-01-2026\",\"0\"\n\"Ann\",\"12-20-2026\",-15\n"
                              "\"Bob\",\"12-19-2026\",250\n"));
  const ScoreTable table = LoadScoreTable();
  ASSERT_EQ(table.records.size(), 3u);
  EXPECT_EQ(table.records[0].name, "Nobody");
  EXPECT_EQ(table.records[0].date, "12-01-2026");
  EXPECT_EQ(table.records[0].score, 0);
  EXPECT_EQ(table.records[1].score, -15);
  EXPECT_EQ(table.records[2].name, "Bob");
  EXPECT_EQ(table.records[2].score, 250);
}

TEST(ScoreTableTest, ReadsEveryDeclaredRecordBeyondTwoHundred) {
  TempDir dir;
  std::string text = "250\r\n";
  for (int i = 1; i <= 250; ++i) {
    text += "\"P" + std::to_string(i) + "\",\"12-01-2026\"," + std::to_string(i) + "\r\n";
  }
  dir.Write("score.dat", text);
  ScoreTable table = LoadScoreTable();
  ASSERT_EQ(table.records.size(), 250u);
  EXPECT_EQ(table.records[249].name, "P250");
  table.records.push_back({"New", "12-21-2026", 100});
  SaveScoreTable(table);
  EXPECT_EQ(dir.Read("score.dat"), "251\r\n" + text.substr(5) + "\"New\",\"12-21-2026\",100\r\n");
}

TEST(ScoreTableTest, CountBeyondTheRecordsFails) {
  TempDir dir;
  dir.Write("score.dat", Crlf("3\n\"Ann\",\"12-20-2026\",5\n\"Bob\",\"12-19-2026\",7\n"));
  EXPECT_EQ(FailureOf([] { LoadScoreTable(); }), ErrorCode::kInputPastEnd);
  std::remove("score.dat");
  EXPECT_EQ(FailureOf([] { LoadScoreTable(); }), ErrorCode::kFileNotFound);
}

TEST(ScoreTableTest, SaveWritesCountThenRecords) {
  TempDir dir;
  ScoreTable table;
  table.records = {
      {"Ann", "12-20-2026", 250}, {"Nobody", "12-01-2026", 0}, {"Cy", "12-21-2026", -5}};
  SaveScoreTable(table);
  EXPECT_EQ(dir.Read("score.dat"),
            Crlf("3\n\"Ann\",\"12-20-2026\",250\n\"Nobody\",\"12-01-2026\",0\n"
                 "\"Cy\",\"12-21-2026\",-5\n"));
}

std::string Names(const ScoreTable& table) {
  std::string names;
  for (const ScoreRecord& record : table.records) names += record.name;
  return names;
}

TEST(ScoreTableTest, SortKeepsTheOrderOfEqualScoresFixed) {
  struct Case {
    std::vector<int32_t> scores;
    std::string sorted;
  };
  for (const Case& c : std::vector<Case>{{{5, 7, 7}, "BCA"},
                                         {{7, 7, 5}, "ABC"},
                                         {{0, 0, -5, 0}, "ABDC"},
                                         {{1, 2, 3, 4, 5}, "EDCBA"},
                                         {{3, 9, 3, 9}, "BDCA"}}) {
    ScoreTable table;
    for (size_t i = 0; i < c.scores.size(); ++i) {
      table.records.push_back({std::string(1, static_cast<char>('A' + i)), "d", c.scores[i]});
    }
    SortScoreTable(table);
    EXPECT_EQ(Names(table), c.sorted);
  }
}

// Big tables full of equal scores come out in the order of the plain
// selection sort: first slot of the highest score, exchanged into place.
TEST(ScoreTableTest, SortOfBigTablesKeepsTheSelectionSortsOrder) {
  std::mt19937 random(1221);
  for (int spread : {3, 50, 100000}) {
    std::uniform_int_distribution<int32_t> score(-spread, spread);
    ScoreTable table;
    for (int i = 0; i < 3000; ++i) {
      table.records.push_back({"P" + std::to_string(i), "12-01-2026", score(random)});
    }
    std::vector<ScoreRecord> plain = table.records;
    for (size_t a = 0; a < plain.size(); ++a) {
      size_t best = a;
      for (size_t b = a + 1; b < plain.size(); ++b) {
        if (plain[b].score > plain[best].score) best = b;
      }
      std::swap(plain[a], plain[best]);
    }
    SortScoreTable(table);
    ASSERT_EQ(table.records.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
      ASSERT_EQ(table.records[i].name, plain[i].name) << "slot " << i << ", spread " << spread;
    }
  }
}

// The plain passes: the first slot of the highest score among the slots left,
// exchanged into place.
std::vector<ScoreRecord> SelectionSorted(std::vector<ScoreRecord> r) {
  for (size_t a = 0; a < r.size(); ++a) {
    size_t best = a;
    for (size_t b = a + 1; b < r.size(); ++b) {
      if (r[b].score > r[best].score) best = b;
    }
    std::swap(r[a], r[best]);
  }
  return r;
}

// One record in one of the forms a table may hold: as the game writes it, as
// the utility's reset writes it, or as a hand edit leaves it.
std::string RecordInForm(const ScoreRecord& r, int form) {
  const std::string score = std::to_string(r.score);
  switch (form) {
    case 1:
      return "\"" + r.name + "\",\"" + r.date + "\",\"" + score + "\"\r\n";  // read as 0
    case 2:
      return " \"" + r.name + "\" , \"" + r.date + "\" ,  " + score + " \n";
    case 3:
      return r.name + "," + r.date + "," + score + "\r";
    case 4:
      return "\"" + r.name + "\",\"" + r.date + "\",+" + score + "\r\n";
    default:
      return ScoreRecordText(r);
  }
}

// The end of a game on tables in order, nearly in order and in no order at
// all, full of equal scores and of records the streaming takes as they stand
// or reads field by field: byte for byte what loading the whole table, storing
// the score and sorting it with the plain passes gives.
TEST(StoreFinalScoreTest, GivesThePlainSelectionSortOfTheWholeTable) {
  TempDir dir;
  std::mt19937 random(1224);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 2000; ++round) {
    const int spread = std::vector<int>{1, 2, 4, 1000}[pick(0, 3)];
    const int shape = pick(0, 2);  // 0: any order; 1: in order but a few; 2: in order
    std::vector<ScoreRecord> records;
    const int size = pick(0, 9) == 0 ? pick(200, 1500) : pick(0, 30);
    for (int i = 0; i < size; ++i) {
      records.push_back({pick(0, 5) == 0 ? "C" : "P" + std::to_string(i),
                         "12-0" + std::to_string(pick(1, 9)) + "-2026", pick(-spread, spread)});
    }
    if (shape > 0) {
      std::stable_sort(
          records.begin(), records.end(),
          [](const ScoreRecord& x, const ScoreRecord& y) { return x.score > y.score; });
    }
    if (shape == 1) {
      for (int n = pick(1, 4); n > 0; --n) {
        const ScoreRecord extra{"N" + std::to_string(n), "12-21-2026", pick(-spread, spread)};
        records.insert(records.begin() + pick(0, static_cast<int>(records.size())), extra);
      }
    }
    const int declared = pick(0, 9) == 0 ? pick(0, static_cast<int>(records.size()))
                                         : static_cast<int>(records.size());
    std::string text = std::to_string(declared) + (pick(0, 1) ? "\r\n" : ".0\r\n");
    for (const ScoreRecord& r : records) text += RecordInForm(r, pick(0, 9) < 7 ? 0 : pick(1, 4));
    dir.Write("score.dat", text);
    SCOPED_TRACE(text);

    ScoreTable expected = LoadScoreTable();
    const int32_t score = pick(-spread, spread);
    const int place = FindPlayer(expected, "C");
    if (place >= 0) expected.records[place] = {"C", "12-22-2026", score};
    expected.records = SelectionSorted(expected.records);

    EXPECT_EQ(StoreFinalScore("C", "12-22-2026", score), place >= 0);
    ASSERT_EQ(dir.Read("score.dat"), ScoreTableText(expected));
  }
}

// The first look is made with no lock held: a table replaced before the
// lock is taken (another node's game, a reset) is read again; one missing at
// the first look fails only if it is still missing under the lock.
TEST(StoreFinalScoreTest, TableReplacedAfterTheFirstLookIsReadAgain) {
  TempDir dir;
  dir.Write("score.dat", Crlf("2\n\"C\",\"12-01-2026\",5\n\"B\",\"12-01-2026\",3\n"));
  FinalScore game("C", "12-22-2026");
  ReplaceFile("score.dat", Crlf("3\n\"A\",\"12-21-2026\",9\n\"B\",\"12-01-2026\",3\n"
                                "\"C\",\"12-01-2026\",5\n"));
  EXPECT_TRUE(game.Store("12-22-2026", 4));
  EXPECT_EQ(dir.Read("score.dat"), Crlf("3\n\"A\",\"12-21-2026\",9\n\"C\",\"12-22-2026\",4\n"
                                        "\"B\",\"12-01-2026\",3\n"));

  std::remove("score.dat");
  FinalScore early("C", "12-22-2026");
  ReplaceFile("score.dat", Crlf("1\n\"C\",\"12-01-2026\",5\n"));
  EXPECT_TRUE(early.Store("12-22-2026", 1));
  EXPECT_EQ(dir.Read("score.dat"), Crlf("1\n\"C\",\"12-22-2026\",1\n"));
  std::remove("score.dat");
  FinalScore missing("C", "12-22-2026");
  EXPECT_EQ(FailureOf([&] { missing.Store("12-22-2026", 1); }), ErrorCode::kFileNotFound);
}

// Big tables: one in order but for a few records, streamed through many
// blocks, and one in no order, sorted in memory.
TEST(StoreFinalScoreTest, BigTablesInAndOutOfOrder) {
  TempDir dir;
  std::mt19937 random(1225);
  for (bool inOrder : {true, false}) {
    SCOPED_TRACE(inOrder);
    std::uniform_int_distribution<int32_t> score(-50, 50);
    ScoreTable table;
    for (int i = 0; i < 60000; ++i) {
      table.records.push_back({"Player " + std::to_string(i), "12-01-2026", score(random)});
    }
    if (inOrder) {
      SortScoreTable(table);
      table.records.insert(table.records.begin() + 7, {"Late", "12-02-2026", 49});
      table.records.push_back({"Enrolled", "12-21-2026", 100});
    }
    dir.Write("score.dat", ScoreTableText(table));
    ScoreTable expected = table;
    const int place = FindPlayer(expected, "Player 1234");
    expected.records[place] = {"Player 1234", "12-22-2026", 3};
    SortScoreTable(expected);
    EXPECT_TRUE(StoreFinalScore("Player 1234", "12-22-2026", 3));
    ASSERT_EQ(dir.Read("score.dat"), ScoreTableText(expected));
  }
}

constexpr const char* kToday = "12-22-2026";

// Random tables for the kept look: a few players, the caller "C" and a player
// with no name among them, several of them more than once and some on
// today's date; in order, nearly or not at all, records in every form, and
// now and then a count that declares fewer records than there are.
class RandomTables {
 public:
  explicit RandomTables(unsigned seed) : random_(seed) {}
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  /// `withCaller` false: no record of "C".
  std::string Next(int size, bool withCaller = true) {
    const int spread = std::vector<int>{1, 3, 1000}[Pick(0, 2)];
    std::vector<ScoreRecord> records;
    for (int i = 0; i < size; ++i) {
      const int who = Pick(withCaller ? 0 : 1, 9);
      const std::string name = who == 0   ? "C"
                               : who == 1 ? ""
                               : who == 2 ? "Joe 'Ace'"
                                          : "P" + std::to_string(i);
      records.push_back({name,
                         Pick(0, 3) == 0 ? kToday : "12-0" + std::to_string(Pick(1, 9)) + "-2026",
                         Pick(-spread, spread)});
    }
    if (Pick(0, 2) > 0) {
      std::stable_sort(
          records.begin(), records.end(),
          [](const ScoreRecord& x, const ScoreRecord& y) { return x.score > y.score; });
      if (!records.empty()) std::swap(records[Pick(0, size - 1)], records[Pick(0, size - 1)]);
    }
    const int declared = Pick(0, 9) == 0 ? Pick(0, size) : size;
    std::string text = std::to_string(declared) + (Pick(0, 1) ? "\r\n" : ".0\r\n");
    const bool written = Pick(0, 1) == 0;  // every record as the game writes it
    for (const ScoreRecord& r : records) {
      text += RecordInForm(r, written || Pick(0, 9) < 7 ? 0 : Pick(1, 4));
    }
    return text;
  }

 private:
  std::mt19937 random_;
};

// The end of a game on the table now in "score.dat", as loading it whole and
// sorting it with the plain passes gives (their fast form beyond a few
// thousand records): the bytes, and whether the caller "C" had a record.
std::pair<std::string, bool> ExpectedEnd(int32_t score) {
  ScoreTable expected = LoadScoreTable();
  const int place = FindPlayer(expected, "C");
  if (place >= 0) expected.records[place] = {"C", kToday, score};
  if (expected.records.size() > 3000) {
    SortScoreTable(expected);
  } else {
    expected.records = SelectionSorted(expected.records);
  }
  return {ScoreTableText(expected), place >= 0};
}

// The lookup as a plain stream of the records gives it: what the merged
// pass of FinalScore must agree with.
PlayerLookup PlainLookUp(std::string_view userName, std::string_view today) {
  const std::string stored = StoredText(userName);
  ScoreFileReader in(kScoreFile);
  const double declared = in.ReadCount();
  PlayerLookup found;
  for (double i = 1; i <= declared; ++i) {
    const ScoreRecordView& record = in.Next();
    // The last letters first: names of one length mostly differ there.
    if (record.name.size() != stored.size() || record.name.empty() ||
        record.name.back() != stored.back() || record.name != stored) {
      continue;
    }
    if (record.date == today) found.playedToday = true;
    if (!found.found) {
      found.found = true;
      found.score = record.score;
    }
  }
  return found;
}

void ExpectSameLookup(FinalScore& look, std::string_view name) {
  const PlayerLookup plain = PlainLookUp(name, kToday);
  const PlayerLookup merged = look.Found();
  EXPECT_EQ(merged.playedToday, plain.playedToday) << name;
  EXPECT_EQ(merged.found, plain.found) << name;
  EXPECT_EQ(merged.score, plain.score) << name;
}

// The look that starts the end of a game is the caller's lookup as well: it
// gives what the plain lookup gives, on any table, past the bound of records
// out of order too (where only the lookup goes on), and fails as it fails.
TEST(FinalScoreTest, TheFirstLookIsThePlainLookup) {
  TempDir dir;
  RandomTables tables(1226);
  const char* names[] = {"C", "", "Joe \"Ace\""};
  for (int round = 0; round < 300; ++round) {
    const std::string text =
        tables.Next(tables.Pick(0, 9) == 0 ? tables.Pick(200, 1500) : tables.Pick(0, 30));
    dir.Write("score.dat", text);
    SCOPED_TRACE(text);
    for (const char* name : names) {
      FinalScore look(name, kToday);
      ExpectSameLookup(look, name);
    }
  }
  // Beyond the bound: each record above the one before, or none in its
  // written form; the caller's first record early, one of today past the
  // bound.
  for (int form : {0, 2}) {
    SCOPED_TRACE(form);
    const int size = 25000;
    std::string text = std::to_string(size) + "\r\n";
    for (int i = 0; i < size; ++i) {
      const ScoreRecord r{i == 7 || i == 22000 || i == 24000 ? "C" : "P" + std::to_string(i),
                          i == 24000 ? kToday : "12-01-2026", form == 0 ? i : -i};
      text += RecordInForm(r, form);
    }
    dir.Write("score.dat", text);
    FinalScore look("C", kToday);
    ExpectSameLookup(look, "C");
    EXPECT_TRUE(look.Found().playedToday);
    const auto [expected, found] = ExpectedEnd(-3);
    EXPECT_TRUE(look.Store(kToday, -3));
    ASSERT_EQ(dir.Read("score.dat"), expected);
  }
  for (const char* text : {static_cast<const char*>(nullptr), "3\r\n\"C\",\"d\",1\r\n", ""}) {
    if (text == nullptr) {
      std::remove("score.dat");
    } else {
      dir.Write("score.dat", text);
    }
    FinalScore look("C", kToday);
    const ErrorCode plain = FailureOf([] { PlainLookUp("C", kToday); });
    EXPECT_NE(plain, ErrorCode::kNone);
    EXPECT_EQ(FailureOf([&] { look.Found(); }), plain);
  }
}

// The look kept from the start of the call while other nodes replace the
// table: a table replaced before the end's look again is read then, one
// replaced after it is read again under the lock; the end is the plain
// passes' over the table as it stands when the score is stored.
TEST(FinalScoreTest, KeptLookOfATableReplacedSinceGivesTheNewTablesEnd) {
  TempDir dir;
  RandomTables tables(1227);
  for (int round = 0; round < 300; ++round) {
    const int when = round % 3;  // replaced: before the look again, after it, never looked again
    const auto size = [&] {
      return tables.Pick(0, 5) == 0 ? tables.Pick(200, 700) : tables.Pick(0, 30);
    };
    dir.Write("score.dat", tables.Next(size()));
    FinalScore look("C", kToday);
    look.Found();
    const std::string replaced = tables.Next(size());
    SCOPED_TRACE(replaced);
    if (when == 1) look.LookAgainIfReplaced();
    ReplaceFile("score.dat", replaced);
    if (when == 0) {
      look.LookAgainIfReplaced();
      ExpectSameLookup(look, "C");
    }
    const int32_t score = tables.Pick(-3, 3);
    const auto [expected, found] = ExpectedEnd(score);
    EXPECT_EQ(look.Store(kToday, score), found);
    ASSERT_EQ(dir.Read("score.dat"), expected);
  }
}

// An enrolment writes every byte of the new table: the look made before it
// stands for that table (the count line's width changed, the records in
// their written form, the new one last), and the end of the enrolled
// caller's game needs no other look.
TEST(FinalScoreTest, LookKeptThroughAnEnrolmentGivesTheEnrolledTablesEnd) {
  TempDir dir;
  RandomTables tables(1228);
  const std::vector<int> sizes = {0, 9, 99, 255, 256, 257, 511, 512, 999, 1000};
  for (int round = 0; round < 300; ++round) {
    const int size = round < 40               ? sizes[round % sizes.size()]
                     : tables.Pick(0, 3) == 0 ? tables.Pick(200, 1100)
                                              : tables.Pick(0, 30);
    const std::string text = tables.Next(size, false);
    dir.Write("score.dat", text);
    SCOPED_TRACE(text);
    ScoreTable enrolled = LoadScoreTable();
    enrolled.records.push_back({"C", kToday, 100});

    FinalScore look("C", kToday);
    ASSERT_FALSE(look.Found().found);
    look.Enrol(100);
    ASSERT_EQ(dir.Read("score.dat"), ScoreTableText(enrolled));
    const PlayerLookup found = look.Found();
    EXPECT_TRUE(found.playedToday && found.found && found.score == 100);
    const int32_t score = tables.Pick(-3, 3);
    const auto [expected, stored] = ExpectedEnd(score);
    EXPECT_TRUE(look.Store(kToday, score));
    ASSERT_EQ(dir.Read("score.dat"), expected);
  }
  // Enrolled on a table beyond the bound, and with no name where a record of
  // no name stands before the new one: looked at again for the end.
  for (const auto& [name, ascending] : {std::pair{"C", true}, std::pair{"", false}}) {
    std::string text = "21000\r\n";
    for (int i = 0; i < 21000; ++i) {
      text += ScoreRecordText({i == 5 ? "" : "P", "12-01-2026", ascending ? i : -i});
    }
    dir.Write("score.dat", text);
    ScoreTable table = LoadScoreTable();
    table.records.push_back({name, kToday, 100});
    table.records[FindPlayer(table, name)] = {name, kToday, 7};
    SortScoreTable(table);
    FinalScore look(name, kToday);
    look.Enrol(100);
    EXPECT_TRUE(look.Store(kToday, 7));
    ASSERT_EQ(dir.Read("score.dat"), ScoreTableText(table)) << name;
  }
}

// The programs a call runs (the utility, a shell) do not inherit the open
// table the look keeps.
TEST(FinalScoreTest, KeptTableIsNotInheritedByThePrograms) {
  TempDir dir;
  dir.Write("score.dat", Crlf("1\n\"C\",\"12-01-2026\",5\n"));
  FinalScore look("C", kToday);
  int held = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored).filename() != "score.dat") continue;
    ++held;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_EQ(held, 1);
}

// The streamed reading gives what reading the whole file gives, whatever the
// form of the records and wherever the blocks of the file end.
TEST(ScoreFileReaderTest, ReadsAsTheWholeFileReads) {
  TempDir dir;
  const std::string longName(300000, 'x');
  const std::vector<std::string> tables = {
      Crlf("3\n\"Nobody\",\"12-01-2026\",\"0\"\n\"Ann\",\"12-20-2026\",-15\n\"B\",\"d\",7\n"),
      "2\n\"Line\nbreak\",\"d\",5\r\n  Bare name , 12-01-2026 , 0012\r\"Last\",\"d\",-0",
      "1\r\n\"" + longName + "\",\"12-01-2026\",3\r\n",
      "2 \r\n\"A\",\"d\",2147483647\r\n\"B\",\"d\",99999999999\r\n",
  };
  std::string many = "20000\r\n";
  for (int i = 0; i < 20000; ++i) {
    many += RecordInForm({"P" + std::to_string(i), "12-01-2026", i % 7 - 3}, i % 97 == 0 ? 2 : 0);
  }
  std::vector<std::string> all = tables;
  all.push_back(many);
  for (const std::string& text : all) {
    SCOPED_TRACE(text.substr(0, 60));
    dir.Write("score.dat", text);
    const ScoreTable whole = LoadScoreTable();
    ScoreFileReader in(kScoreFile);
    ASSERT_EQ(in.ReadCount(), static_cast<double>(whole.records.size()));
    for (const ScoreRecord& expected : whole.records) {
      const ScoreRecordView& got = in.Next();
      ASSERT_EQ(got.name, expected.name);
      ASSERT_EQ(got.date, expected.date);
      ASSERT_EQ(got.score, expected.score);
      ASSERT_EQ(got.text, ScoreRecordText(expected));
    }
  }
  dir.Write("score.dat", Crlf("2\n\"A\",\"d\",1\n"));
  ScoreFileReader in(kScoreFile);
  in.ReadCount();
  in.Next();
  EXPECT_EQ(FailureOf([&] { in.Next(); }), ErrorCode::kInputPastEnd);
}

// A record the reader takes as it stands is one whose bytes are what writing
// it back gives, and only such a one: the end of a game copies those bytes.
// Each form is tried at every place in a 64-byte block and at the file's end.
TEST(ScoreFileReaderTest, TakesAsWrittenExactlyTheRecordsWrittenBackAlike) {
  TempDir dir;
  using namespace std::string_literals;
  const std::vector<std::string> forms = {
      "\"A\",\"12-01-2026\",5\r\n",
      "\"A\x01"s + "B\",\"d\",5\r\n",
      "\"A\",\"d\x7f\",5\r\n",
      "\"A\x80\xff\",\"d\",5\r\n",
      "\"Tab\there\",\"d\",5\r\n",
      "\"A\",\"d\",05\r\n",
      "\"A\",\"d\",-0\r\n",
      "\"A\",\"d\",0\r\n",
      "\"A\",\"d\",-12345678\r\n",
      "\"A\",\"d\",123456789\r\n",
      "\"A\",\"d\",2147483648\r\n",
      "\"A\",\"d\",-2147483648\r\n",
      "\"A\",\"d\",5\n",
      "\"A\",\"d\",5 \r\n",
      "\"A\",\"d\",1a\r\n",
      "\"A\",\"d\",1:2\r\n",
      "\"A\",\"d\",1/2\r\n",
      "\"A\",\"d\",5\r\r\n",
      "\"\",\"\",7\r\n",
      "\"A\",\"d\",+5\r\n",
      "\"A\",\"d\",5.0\r\n",
      "\"A\" ,\"d\",5\r\n",
      "\"A\",\"d\",\"5\"\r\n",
      "\"" + std::string(50, 'n') + "\",\"12-01-2026\",1234\r\n",
  };
  for (const std::string& form : forms) {
    for (int shift = 0; shift < 64; ++shift) {
      for (bool last : {false, true}) {
        const std::string lead = ScoreRecordText({std::string(shift, 'p'), "d", 1});
        const std::string tail = last ? "" : ScoreRecordText({std::string(80, 't'), "d", 1});
        const std::string text = (last ? "2\r\n" : "3\r\n") + lead + form + tail;
        dir.Write("score.dat", text);
        SCOPED_TRACE(form + " at " + std::to_string(shift));
        const ScoreTable whole = LoadScoreTable();
        ScoreFileReader in(kScoreFile);
        in.ReadCount();
        in.Next();
        const ScoreRecordView& got = in.Next();
        ASSERT_EQ(got.text, ScoreRecordText(whole.records[1]));
        const bool alike = text.compare(in.RecordStart(), got.text.size(), got.text) == 0;
        ASSERT_EQ(in.RecordAsWritten(), alike);
      }
    }
  }
}

TEST(PlayerLookupTest, FindsTodaysGameTheFirstRecordAndEnrols) {
  TempDir dir;
  dir.Write("score.dat", Crlf("3\n\"Ann\",\"12-20-2026\",250\n\"Bob\",\"12-21-2026\",7\n"
                              "\"Ann\",\"12-21-2026\",\"0\"\n"));
  PlayerLookup ann = FinalScore("Ann", "12-21-2026").Found();
  EXPECT_TRUE(ann.playedToday);  // any record of the name
  EXPECT_TRUE(ann.found);
  EXPECT_EQ(ann.score, 250);
  PlayerLookup bob = FinalScore("Bob", "12-22-2026").Found();
  EXPECT_FALSE(bob.playedToday);
  EXPECT_EQ(bob.score, 7);
  EXPECT_FALSE(FinalScore("ann", "12-21-2026").Found().found);  // letter case counts
  EnrolPlayer("Joe \"Ace\"", "12-22-2026", 100);
  EXPECT_EQ(dir.Read("score.dat"),
            Crlf("4\n\"Ann\",\"12-20-2026\",250\n\"Bob\",\"12-21-2026\",7\n"
                 "\"Ann\",\"12-21-2026\",0\n\"Joe 'Ace'\",\"12-22-2026\",100\n"));
  EXPECT_TRUE(FinalScore("Joe \"Ace\"", "12-22-2026").Found().playedToday);
}

TEST(ScoreTableTest, FindsTheFirstRecordOfANameInStoredForm) {
  ScoreTable table;
  table.records = {{"ann", "12-01-2026", 1},
                   {"Ann", "12-02-2026", 2},
                   {"Joe 'Ace' Smith", "12-21-2026", 3},
                   {"Ann", "12-21-2026", 4}};
  EXPECT_EQ(FindPlayer(table, "Ann"), 1);  // letter case counts
  EXPECT_EQ(FindPlayer(table, "Joe \"Ace\" Smith"), 2);
  EXPECT_EQ(FindPlayer(table, "Bob"), -1);
  EXPECT_TRUE(PlayedOn(table, "Ann", "12-21-2026"));  // any record of the name
  EXPECT_TRUE(PlayedOn(table, "Joe \"Ace\" Smith", "12-21-2026"));
  EXPECT_FALSE(PlayedOn(table, "ann", "12-21-2026"));
}

TEST(MonthLeaderTest, ReadsAndWritesScoreThenName) {
  TempDir dir;
  WriteMonthLeader(kLeaderFile, {249.5f, "Ann"});
  EXPECT_EQ(dir.Read("tangloom.sco"), "249.5,\"Ann\"\r\n");
  dir.Write("tangloom.mon", "1250 , Old Champ \r\n");
  const MonthLeader leader = ReadMonthLeader(kLastMonthFile);
  EXPECT_EQ(leader.score, 1250);
  EXPECT_EQ(leader.name, "Old Champ");
  dir.Write("tangloom.mon", "1250\r\n");
  EXPECT_EQ(FailureOf([] { ReadMonthLeader(kLastMonthFile); }), ErrorCode::kInputPastEnd);
}

TEST(BonusCategoriesTest, ReadsTwentyTextsAndIgnoresTheRest) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 22; ++i) text += "\"C" + std::to_string(i) + "\"\r\n";
  dir.Write("tangloom.cat", text);
  const std::vector<std::string> categories = ReadBonusCategories();
  ASSERT_EQ(categories.size(), 20u);
  EXPECT_EQ(categories.front(), "C1");
  EXPECT_EQ(categories.back(), "C20");
  dir.Write("tangloom.cat", "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S\r\n");
  EXPECT_EQ(FailureOf([] { ReadBonusCategories(); }), ErrorCode::kInputPastEnd);
}

TEST(DatesTest, LaterCalendarDay) {
  struct Case {
    const char* today;
    const char* stored;
    bool later;
  };
  for (const Case& c : std::vector<Case>{{"12-21-2026", "01-01-90", true},
                                         {"12-21-2026", "12-20-2026", true},
                                         {"01-01-2027", "12-31-2026", true},
                                         {"12-21-2026", "12-21-2026", false},
                                         {"12-21-2026", "12-22-2026", false},
                                         {"12-21-2026", "01-05-2027", false},
                                         {"03-01-2027", "02-28-2027", true},
                                         {"12-21-2026", "", true}}) {
    EXPECT_EQ(IsLaterDate(c.today, c.stored), c.later) << c.today << " vs " << c.stored;
  }
}

TEST(DatesTest, NewMonth) {
  struct Case {
    const char* date;
    float resetMonth;
    bool reset;
  };
  for (const Case& c : std::vector<Case>{{"01-05-2027", 12, true},
                                         {"01-31-2027", 1, false},
                                         {"03-15-2027", 3, false},
                                         {"04-01-2027", 3, true},
                                         {"12-21-2026", 12, false},
                                         {"12-21-2026", 11, true},
                                         {"01-10-2027", 11, true},
                                         {"06-01-2027", 4, true}}) {
    EXPECT_EQ(IsNewMonth(c.date, c.resetMonth), c.reset) << c.date << " after " << c.resetMonth;
  }
}

}  // namespace
}  // namespace tangloom::game
