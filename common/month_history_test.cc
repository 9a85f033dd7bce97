// SPDX-License-Identifier: MIT
#include "common/month_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/game_files.h"
#include "testing/temp_dir.h"

namespace tangloom {
namespace {

TEST(ClosingMonthTest, IsTheMonthOfTheLastResetBeforeToday) {
  struct Case {
    float resetMonth;
    std::string today;
    int year;
    int month;
  };
  // 0 and 13 fail the range test, while 4.5 lies within it and is turned away only for not being
  // whole.
  const std::vector<Case> cases = {
      {11, "12-01-2026", 2026, 11},  // the usual first call of a month
      {12, "01-01-2027", 2026, 12},  // across the year's end
      {1, "03-04-2027", 2027, 1},    // nobody played in February
      {11, "03-04-2027", 2026, 11},  // the last reset a year's end ago
      {3, "03-15-2027", 2027, 2},    // a second reset within March
      {1, "01-20-2027", 2026, 12},   // ... within January
      {0, "05-02-2027", 2027, 4},    // no month recorded
      {13, "05-02-2027", 2027, 4},  {4.5f, "05-02-2027", 2027, 4},
  };
  for (const Case& c : cases) {
    const YearMonth m = ClosingMonth(c.resetMonth, c.today);
    EXPECT_EQ(m.year, c.year) << c.resetMonth << " " << c.today;
    EXPECT_EQ(m.month, c.month) << c.resetMonth << " " << c.today;
  }
  EXPECT_EQ(HistoryFileName({2026, 9}), "history/2026-09.dat");
}

TEST(KeepMonthScoresTest, AFurtherResetKeepsItsTableBesideTheFirst) {
  tangloom::testing::TempDir dir;
  dir.Write("score.dat", "1\r\n\"Ann\",\"11-20-2026\",730\r\n");
  EXPECT_TRUE(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}));
  EXPECT_EQ(dir.Read("history/2026-11.dat"), "1\r\n\"Ann\",\"11-20-2026\",730\r\n");
  // A reset cut short after its copy and made again keeps no second one.
  EXPECT_FALSE(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}));
  EXPECT_FALSE(dir.Exists("history/2026-11.2.dat"));

  for (const char* table : {"10\r\nsecond\r\n", "10\r\nthird\r\n"}) {
    dir.Write("score.dat", table);
    EXPECT_TRUE(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}));
  }
  EXPECT_EQ(dir.Read("history/2026-11.dat"), "1\r\n\"Ann\",\"11-20-2026\",730\r\n");
  EXPECT_EQ(dir.Read("history/2026-11.2.dat"), "10\r\nsecond\r\n");
  EXPECT_EQ(dir.Read("history/2026-11.3.dat"), "10\r\nthird\r\n");
  EXPECT_EQ(HistoryFileName({2026, 9}, 2), "history/2026-09.2.dat");

  // A folder the sysop named in capitals is the same folder.
  tangloom::testing::TempDir other;
  other.Write("score.dat", "0\r\n");
  other.Write("HISTORY/2026-12.DAT", "kept by hand\r\n");
  EXPECT_TRUE(KeepMonthScores(other.path(), other.File("score.dat"), {2026, 12}));
  EXPECT_EQ(other.Read("HISTORY/2026-12.DAT"), "kept by hand\r\n");
  EXPECT_EQ(other.Read("HISTORY/2026-12.2.dat"), "0\r\n");
}

TEST(LastResetYearTest, ComesFromTheTablesLatestDate) {
  tangloom::testing::TempDir dir;
  const auto year = [&](float resetMonth, const std::string& records) {
    dir.Write("score.dat",
              std::to_string(std::count(records.begin(), records.end(), '\n')) + "\r\n" + records);
    return LastResetYear(resetMonth, dir.File("score.dat"));
  };
  const std::string january = "\"Ann\",\"01-01-2027\",100\r\n\"Nobody\",\"01-01-2027\",0\r\n";
  EXPECT_EQ(year(1, january), 2027);
  // Nobody played since a reset in December: the latest date is the reset's.
  EXPECT_EQ(year(12, "\"Nobody\",\"12-01-2026\",0\r\n"), 2026);
  // Played on into months after the reset's (no call on the first days).
  EXPECT_EQ(year(11, "\"Bob\",\"11-30-2026\",5\r\n\"Ann\",\"01-05-2027\",9\r\n"), 2026);
  EXPECT_EQ(year(0, january), std::nullopt);
  EXPECT_EQ(year(1, "\"Ann\",\"someday\",100\r\n"), std::nullopt);
  EXPECT_EQ(LastResetYear(1, dir.File("none.dat")), std::nullopt);

  const struct {
    std::string today;
    float resetMonth;
    std::optional<int> resetYear;
    bool notBefore;
  } cases[] = {
      {"12-31-2026", 1, 2027, false},  // the clock set back across the year's end
      {"01-01-2027", 1, 2027, true},   {"02-01-2027", 1, 2027, true},
      {"01-15-2027", 11, 2026, true},  // a year's wrap
      {"10-15-2026", 11, 2026, false}, {"10-15-2026", 11, std::nullopt, true},
      {"10-15-2026", 0, 2026, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotBeforeLastReset(c.today, c.resetMonth, c.resetYear), c.notBefore) << c.today;
  }
  // The closed month takes the reset's own year, even a year and more ago.
  const YearMonth closed = ClosingMonth(11, "12-03-2027", 2026);
  EXPECT_EQ(closed.year, 2026);
  EXPECT_EQ(closed.month, 11);
}

TEST(KeepMonthScoresTest, NothingToKeepAndNowhereToKeepIt) {
  tangloom::testing::TempDir dir;
  EXPECT_FALSE(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}));
  // The missing table is noticed before the folder would be made.
  EXPECT_FALSE(dir.Exists("history"));
  dir.Write("score.dat", "0\r\n");
  dir.Write("history", "a file, not a folder");
  // mkdir gives EEXIST here, which is let through, so the error comes from the copy.
  EXPECT_THROW(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}), FileError);
}

TEST(FreshScoreTableDateTest, RecognisesOnlyTheGamesFreshTable) {
  EXPECT_EQ(FreshScoreTableDate(FreshScoreTableText("01-05-2027")), "01-05-2027");
  std::string played = FreshScoreTableText("01-05-2027");
  // The length stays the same, so only comparing the bytes can tell this table apart.
  played.replace(played.find(",0\r\n"), 4, ",5\r\n");
  // Quoted zeros make the utility's records two bytes longer each. The last case begins with a
  // whole fresh table, which must not be enough.
  for (const std::string& bytes :
       {UtilityFreshScoreTableText("01-05-2027"), played, std::string("10\r\n"), std::string(),
        FreshScoreTableText("01-05-2027") + "\"Ann\",\"01-06-2027\",100\r\n"}) {
    EXPECT_EQ(FreshScoreTableDate(bytes), std::nullopt) << bytes;
  }
}

}  // namespace
}  // namespace tangloom
