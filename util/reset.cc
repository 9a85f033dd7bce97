// SPDX-License-Identifier: MIT
#include "util/reset.h"

#include <string>

#include "common/files.h"
#include "common/game_config.h"
#include "common/game_files.h"
#include "common/month_history.h"
#include "common/textrec.h"

namespace tangloom::util {

namespace {

void ResetFiles(const GameDir& dir, const ClockSource& clock) {
  NodeLock lock(dir.Directory());
  const float lastReset = ReadGameConfig(dir.Path(kConfigFile)).ResetMonth;
  const ClockReading today = clock();
  const std::string date = today.DateText();
  // The closing period's table is kept before anything is emptied.
  KeepMonthScores(dir.Directory(), dir.Path(kScoreFile),
                  ClosingMonth(lastReset, date, LastResetYear(lastReset, dir.Path(kScoreFile))));
  const MonthLeader noLeader = FreshMonthLeader(0);
  ReplaceFile(dir.Path(kListDateFile), ListDateText(kNoListDate));
  WriteMonthLeader(dir.Path(kLeaderFile), noLeader);
  WriteMonthLeader(dir.Path(kLastMonthFile), noLeader);
  ReplaceFile(dir.Path(kScoreFile), UtilityFreshScoreTableText(date));
  // The date starts in column 29.
  ReplaceFile(dir.Path(kLogFile), WriteLine("Log file reset on " + std::string(10, ' ') + date));

  const std::string configPath = dir.Path(kConfigFile);
  GameConfig config = ReadGameConfig(configPath);
  ReplaceFile(configPath, ResetConfigText(config, today.month));
}

}  // namespace

void RunReset(const GameDir& dir, const ClockSource& clock, Console& console) {
  // Nothing is shown while the lock is held: an output nobody reads (a
  // stopped pipe, a terminal held by XOFF) would hold every node.
  ResetFiles(dir, clock);
  console.ClearScreen();
  console.Type(dir.Path("scr005.dat"), "scr005.dat");
  console.PrintLine("");
}

}  // namespace tangloom::util
