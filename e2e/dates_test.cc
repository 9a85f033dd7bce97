// SPDX-License-Identifier: MIT
// The days that matter to the month's scores, on the real door: a call on the
// last day of a month, on the first of the next, across the year's end and on
// a leap day, with the last reset in this month or in another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/caller.h"
#include "e2e/game_dir.h"
#include "testing/child.h"

namespace tangloom::e2e {
namespace {

struct DateCase {
  const char* name;
  const char* moment;  // UTC, as the door reads it
  int resetMonth;      // the month of the last reset, line 4 of sysop.cfg
  const char* played;  // the day the table's players played, in that month
  const char* today;   // the date the door stores for the caller
  const char* kept;    // the history file a reset keeps; nullptr: no reset
};

time_t Moment(const std::string& text) {
  tm when{};
  EXPECT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &when), nullptr) << text;
  return timegm(&when);
}

class DateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTest, ResetsOnlyWhenTheMonthHasTurned) {
  const DateCase& c = GetParam();
  GameDir dir;
  dir.Configure(10, c.resetMonth);
  const std::string played = c.played;
  const std::string table = "3\r\n\"Ann\",\"" + played + "\",730\r\n\"Bob\",\"" + played +
                            "\",410\r\n\"Nobody\",\"" + played + "\",0\r\n";
  dir.Write("score.dat", table);
  dir.Write("tangloom.sco", "730,\"Ann\"\r\n");
  dir.Write("tangloom.mon", "1250,\"Old Champ\"\r\n");
  dir.Caller("Date Tester");

  tangloom::testing::ChildSetup setup;
  setup.argv = {ProgramPath("tangl30"), "--line", "stdio", "--console", "none", "door.cfg"};
  setup.directory = dir.path();
  setup.input = "\r\rQn\r";
  tangloom::testing::ClockSettings clock;
  clock.wallStart = static_cast<double>(Moment(c.moment));
  setup.env = tangloom::testing::ClockEnv(clock, {"TZ=UTC"});
  const tangloom::testing::ChildRun run = tangloom::testing::RunChild(setup);
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string caller = "\"Date Tester\",\"" + std::string(c.today) + "\",";
  const std::string scores = dir.Read("score.dat");
  EXPECT_NE(scores.find(caller), std::string::npos) << scores;
  const std::vector<std::string> config = Lines(dir.Read("sysop.cfg"));
  ASSERT_GE(config.size(), 4u);
  if (c.kept == nullptr) {
    EXPECT_EQ(config[3], std::to_string(c.resetMonth));
    EXPECT_EQ(scores.find("\"Ann\",\"" + played + "\",730\r\n"), 3u) << scores;
    EXPECT_EQ(dir.Read("tangloom.mon"), "1250,\"Old Champ\"\r\n");
    EXPECT_FALSE(dir.Exists("history"));
    return;
  }
  // The month turned: last month's table is kept whole, its leader becomes
  // last month's, and the fresh table is this month's.
  EXPECT_EQ(config[3], std::to_string(std::stoi(std::string(c.today).substr(0, 2))));
  EXPECT_EQ(dir.Read(c.kept), table);
  EXPECT_EQ(dir.Read("tangloom.mon"), "730,\"Ann\"\r\n");
  EXPECT_EQ(scores.find("\"Ann\""), std::string::npos) << scores;
  EXPECT_NE(scores.find("\"Nobody\",\"" + std::string(c.today) + "\",0\r\n"), std::string::npos)
      << scores;
}

INSTANTIATE_TEST_SUITE_P(
    MonthEnds, DateTest,
    ::testing::Values(
        DateCase{"LastDayOfAMonth", "2026-11-30 23:59:30", 11, "11-02-2026", "11-30-2026", nullptr},
        DateCase{"FirstOfTheNext", "2026-12-01 00:00:30", 11, "11-30-2026", "12-01-2026",
                 "history/2026-11.dat"},
        DateCase{"NewYearsEve", "2026-12-31 23:59:30", 12, "12-31-2026", "12-31-2026", nullptr},
        DateCase{"NewYearsDay", "2027-01-01 00:00:30", 12, "12-31-2026", "01-01-2027",
                 "history/2026-12.dat"},
        DateCase{"LeapDay", "2028-02-29 12:00:00", 2, "02-28-2028", "02-29-2028", nullptr},
        DateCase{"LeapDayClosed", "2028-03-01 00:00:30", 2, "02-29-2028", "03-01-2028",
                 "history/2028-02.dat"},
        DateCase{"MidMonthAfterAnotherMonth", "2027-06-15 12:00:00", 4, "04-10-2027", "06-15-2027",
                 "history/2027-04.dat"}),
    [](const ::testing::TestParamInfo<DateCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tangloom::e2e
