// SPDX-License-Identifier: MIT
// The door and each mode of the utility killed (SIGKILL, with their children)
// at random moments: no data file is ever partial or missing, no player the
// score table held is lost, and the next run works.
//
//   TANGLOOM_KILL_ROUNDS  kills per test (40 by default; a few hundred for
//                         the long run)
//   TANGLOOM_KILL_SEED    repeats the moments of an earlier run
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "faults/data_files.h"
#include "faults/programs.h"

namespace tangloom::faults {
namespace {

int Rounds() {
  const char* rounds = std::getenv("TANGLOOM_KILL_ROUNDS");
  return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 40;
}

std::mt19937 Generator(const char* test) {
  const char* given = std::getenv("TANGLOOM_KILL_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : static_cast<unsigned>(time(nullptr));
  std::cout << test << ": TANGLOOM_KILL_SEED=" << seed << " TANGLOOM_KILL_ROUNDS=" << Rounds()
            << "\n";
  return std::mt19937(seed);
}

std::vector<ScoreLine> Scores(const GameDir& dir) {
  std::string why;
  std::optional<std::vector<ScoreLine>> table = ParseScores(dir.Read("score.dat"), &why);
  if (!table) throw std::runtime_error("score.dat: " + why);
  return *table;
}

std::string ScoreText(const std::vector<ScoreLine>& table) {
  std::string text = std::to_string(table.size()) + "\r\n";
  for (const ScoreLine& r : table)
    text += "\"" + r.name + "\",\"" + r.date + "\"," + r.score + "\r\n";
  return text;
}

int ConfiguredMonth(const GameDir& dir) {
  return std::stoi((*CrlfLines(dir.Read("sysop.cfg")))[3]);
}

// Temporary files of a replace that was cut short: hidden, named after the
// file, never read by the programs. Counted and cleared.
int ClearTemporaries(const GameDir& dir) {
  int count = 0;
  for (const std::string& name : dir.Leftovers()) {
    const std::string base = name.substr(name.rfind('/') + 1);
    if (base.size() > 1 && base[0] == '.' && base.find(".tmp") != std::string::npos) {
      dir.Remove(name);
      ++count;
    }
  }
  return count;
}

// Seconds a program takes from its start to its end.
double Duration(const ChildSetup& run) {
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = Child(run).Finish();
  if (outcome.status != 0) throw std::runtime_error("a run to measure failed: " + outcome.err);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts `run`, kills it after a random part of `span` seconds. True when
// the kill came before it had ended.
bool KillSomewhereIn(const ChildSetup& run, double span, std::mt19937& random) {
  std::uniform_real_distribution<double> moment(0, span);
  const double delay = moment(random);
  Child process(run);
  const timespec pause = {static_cast<time_t>(delay),
                          static_cast<long>((delay - static_cast<long>(delay)) * 1e9)};
  nanosleep(&pause, nullptr);
  process.Kill();
  return process.exitCode() == -1;
}

// A call by a caller who quits at once.
ChildSetup Door(const GameDir& dir) {
  return Program(DoorProgram(), {"--line", "stdio", "--console", "none", "door.cfg"}, dir.path(),
                 {}, kQuitAtOnce);
}

std::vector<ScoreLine> FreshTable(const std::string& date, const std::string& score) {
  return std::vector<ScoreLine>(10, ScoreLine{"Nobody", date, score});
}

TEST(KillTest, DoorKilledAtRandomMoments) {
  std::mt19937 random = Generator("DoorKilledAtRandomMoments");
  GameDir dir;
  const std::string today = Today();

  // A call's length by what it does (a new month, the day's first call), taken
  // from calls in a directory of their own.
  std::map<int, double> spans;
  {
    GameDir scratch;
    for (int variant = 0; variant < 4; ++variant) {
      for (int i = 0; i < 2; ++i) {
        scratch.Configure(3, variant & 1 ? OtherMonth() : ThisMonth(), variant & 2 ? "n" : "N");
        scratch.Write("tdate.dat", "\"01-01-90\"\r\n");
        scratch.Caller("Warm" + std::to_string(variant) + "." + std::to_string(i));
        spans[variant] = std::max(spans[variant], 1.2 * Duration(Door(scratch)));
      }
    }
  }

  int temporaries = 0;
  int landed = 0;
  for (int round = 0; round < Rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Everyone played on an earlier day, so a returning player may play now.
    std::vector<ScoreLine> table = Scores(dir);
    for (ScoreLine& record : table) record.date = "12-01-2020";
    dir.Write("score.dat", ScoreText(table));
    const bool newMonth = round % 5 == 4;
    const bool firstOfDay = round % 3 == 0;
    dir.Configure(3, newMonth ? OtherMonth() : ThisMonth(), firstOfDay ? "n" : "N");
    if (firstOfDay) dir.Write("tdate.dat", "\"01-01-90\"\r\n");
    if (round % 2 == 0) dir.Write("tangloom.sco", "50,\"Sysop\"\r\n");
    std::string caller = "New" + std::to_string(round);
    if (round % 2 == 1) {
      std::vector<ScoreLine> players;
      for (const ScoreLine& record : table) {
        if (record.name != "Nobody") players.push_back(record);
      }
      if (!players.empty()) caller = players[random() % players.size()].name;
    }
    dir.Caller(caller);
    const std::string leaderBefore = dir.Read("tangloom.sco");
    const std::string lastMonthBefore = dir.Read("tangloom.mon");

    const double span = spans[(newMonth ? 1 : 0) + (firstOfDay ? 2 : 0)];
    landed += KillSomewhereIn(Door(dir), span, random) ? 1 : 0;

    temporaries += ClearTemporaries(dir);
    ASSERT_EQ(CheckDataFiles(dir), std::vector<std::string>{});
    ASSERT_EQ(dir.Leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(dir.Exists("JAMBLN.ERR"));
    const std::vector<ScoreLine> after = Scores(dir);
    const bool resetDone = ConfiguredMonth(dir) == ThisMonth();
    if (newMonth && resetDone) {
      // Only this call's caller may have joined the new month's table.
      EXPECT_EQ(dir.Read("tangloom.mon"), leaderBefore);
      for (const ScoreLine& record : after) {
        EXPECT_TRUE(record.name == "Nobody" || record.name == caller) << record.name;
      }
    } else if (newMonth && after == FreshTable(today, "0")) {
      EXPECT_EQ(dir.Read("tangloom.mon"), leaderBefore);  // cut after the table
    } else {
      if (newMonth) {
        EXPECT_TRUE(dir.Read("tangloom.mon") == lastMonthBefore ||
                    dir.Read("tangloom.mon") == leaderBefore);
      }
      for (const ScoreLine& record : table) {
        if (record.name == caller) continue;
        EXPECT_EQ(Find(after, record.name), record) << "lost or changed: " << record.name;
      }
      EXPECT_TRUE(after.size() == table.size() ||
                  (after.size() == table.size() + 1 && !Find(table, caller) && Find(after, caller)))
          << after.size() << " records after " << table.size();
    }

    // The next call, by someone new, goes through, and any reset is made whole.
    const std::string next = "Next" + std::to_string(round);
    dir.Caller(next);
    const Outcome outcome = Child(Door(dir)).Finish();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Thank you for using "), std::string::npos);
    const std::vector<ScoreLine> settled = Scores(dir);
    const std::optional<ScoreLine> enrolled = Find(settled, next);
    EXPECT_TRUE(enrolled && enrolled->date == today);
    EXPECT_EQ(ConfiguredMonth(dir), ThisMonth());
    if (newMonth) {
      EXPECT_EQ(dir.Read("tangloom.mon"), leaderBefore);
    }
  }
  std::cout << "kills while running: " << landed << " of " << Rounds()
            << "; temporary files they left: " << temporaries << "\n";
}

TEST(KillTest, UtilityKilledAtRandomMoments) {
  std::mt19937 random = Generator("UtilityKilledAtRandomMoments");
  GameDir dir;
  const std::string today = Today();
  auto played = [&] {
    // A month under way, with a bigger table to give the modes some work.
    std::vector<ScoreLine> table;
    for (int i = 0; i < 500; ++i) {
      table.push_back({"Player " + std::to_string(i), "12-20-2020", std::to_string(5000 - i)});
    }
    dir.Write("score.dat", ScoreText(table));
    dir.Write("tangloom.sco", GameDir::kLeader);
    dir.Write("tangloom.mon", GameDir::kLastMonth);
    dir.Write("tangloom.log", GameDir::kLog);
    dir.Write("tdate.dat", "\"" + today + "\"\r\n");
    dir.Configure(10, OtherMonth(), "N");
  };
  const std::vector<std::string> modes = {"reset", "tourny", "bull"};
  std::map<std::string, double> spans;
  for (const std::string& mode : modes) {
    played();
    spans[mode] = 1.2 * Duration(Program(UtilityProgram(), {mode}, dir.path()));
  }

  int temporaries = 0;
  int landed = 0;
  for (int round = 0; round < Rounds(); ++round) {
    const std::string& mode = modes[static_cast<size_t>(round) % modes.size()];
    SCOPED_TRACE("round " + std::to_string(round) + ", tglaux " + mode);
    played();
    const std::vector<ScoreLine> table = Scores(dir);
    const std::string tournyBefore = dir.ReadIfThere("tourny.txt").value_or("");

    landed +=
        KillSomewhereIn(Program(UtilityProgram(), {mode}, dir.path()), spans[mode], random) ? 1 : 0;

    temporaries += ClearTemporaries(dir);
    ASSERT_EQ(CheckDataFiles(dir), std::vector<std::string>{});
    ASSERT_EQ(dir.Leftovers(), std::vector<std::string>{});
    const std::vector<ScoreLine> after = Scores(dir);
    // The reset gives the whole new table or none of it.
    EXPECT_TRUE(after == table || (mode == "reset" && after == FreshTable(today, "0")));
    const std::string leader = dir.Read("tangloom.sco");
    EXPECT_TRUE(leader == GameDir::kLeader || (mode == "reset" && leader == "0,\"Sysop\"\r\n"));
    const std::string log = dir.Read("tangloom.log");
    EXPECT_TRUE(log == GameDir::kLog ||
                (mode == "reset" && log.rfind("Log file reset on ", 0) == 0));
    if (mode != "tourny") {
      EXPECT_EQ(dir.ReadIfThere("tourny.txt").value_or(""), tournyBefore);
    }

    const Outcome outcome = RunUtility(dir, mode);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(CheckDataFiles(dir), std::vector<std::string>{});
  }
  std::cout << "kills while running: " << landed << " of " << Rounds()
            << "; temporary files they left: " << temporaries << "\n";
}

}  // namespace
}  // namespace tangloom::faults
