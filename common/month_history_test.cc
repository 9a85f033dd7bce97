// SPDX-License-Identifier: MIT
#include "common/month_history.h"

#include <gtest/gtest.h>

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

TEST(KeepMonthScoresTest, CopiesOnceAndNeverOverwrites) {
  tangloom::testing::TempDir dir;
  dir.Write("score.dat", "1\r\n\"Ann\",\"11-20-2026\",730\r\n");
  EXPECT_TRUE(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}));
  EXPECT_EQ(dir.Read("history/2026-11.dat"), "1\r\n\"Ann\",\"11-20-2026\",730\r\n");

  dir.Write("score.dat", "10\r\nsomething else\r\n");
  EXPECT_FALSE(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}));
  EXPECT_EQ(dir.Read("history/2026-11.dat"), "1\r\n\"Ann\",\"11-20-2026\",730\r\n");
  // A folder the sysop named in capitals is the same folder.
  tangloom::testing::TempDir other;
  other.Write("score.dat", "0\r\n");
  other.Write("HISTORY/2026-12.DAT", "kept by hand\r\n");
  EXPECT_FALSE(KeepMonthScores(other.path(), other.File("score.dat"), {2026, 12}));
  EXPECT_TRUE(KeepMonthScores(other.path(), other.File("score.dat"), {2027, 1}));
  EXPECT_EQ(other.Read("HISTORY/2027-01.dat"), "0\r\n");
}

TEST(KeepMonthScoresTest, NothingToKeepAndNowhereToKeepIt) {
  tangloom::testing::TempDir dir;
  EXPECT_FALSE(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}));
  EXPECT_FALSE(dir.Exists("history"));
  dir.Write("score.dat", "0\r\n");
  dir.Write("history", "a file, not a folder");
  EXPECT_THROW(KeepMonthScores(dir.path(), dir.File("score.dat"), {2026, 11}), FileError);
}

TEST(FreshScoreTableDateTest, RecognisesOnlyTheGamesFreshTable) {
  EXPECT_EQ(FreshScoreTableDate(FreshScoreTableText("01-05-2027")), "01-05-2027");
  std::string played = FreshScoreTableText("01-05-2027");
  played.replace(played.find(",0\r\n"), 4, ",5\r\n");
  for (const std::string& bytes :
       {UtilityFreshScoreTableText("01-05-2027"), played, std::string("10\r\n"), std::string(),
        FreshScoreTableText("01-05-2027") + "\"Ann\",\"01-06-2027\",100\r\n"}) {
    EXPECT_EQ(FreshScoreTableDate(bytes), std::nullopt) << bytes;
  }
}

}  // namespace
}  // namespace tangloom
