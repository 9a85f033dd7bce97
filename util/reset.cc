#include "util/reset.h"

#include <string>

#include "common/files.h"
#include "common/textrec.h"
#include "common/game_config.h"

namespace tangloom::util {

namespace {

// Older than any real date, so the door's next call builds a new list.
constexpr const char* kNoListDate = "01-01-90";
constexpr int kPlaceholderRecords = 10;

std::string ResetScoreTable(const std::string& date) {
  std::string table = WriteRecord({Field::Integer(kPlaceholderRecords)});
  for (int i = 0; i < kPlaceholderRecords; ++i) {
    // The score as the text "0": every reader takes it as the number 0.
    table += WriteRecord({Field::Text("Nobody"), Field::Text(date), Field::Text("0")});
  }
  return table;
}

}  // namespace

void RunReset(const GameDir& dir, const ClockSource& clock, Console& console) {
  NodeLock lock(dir.Directory());
  console.ClearScreen();
  console.Type(dir.Path("scr005.dat"), "scr005.dat");
  console.PrintLine("");

  const ClockReading today = clock();
  const std::string date = today.DateText();
  const std::string noLeader = WriteRecord({Field::Single(0), Field::Text("Sysop")});
  ReplaceFile(dir.Path("tdate.dat"), WriteRecord({Field::Text(kNoListDate)}));
  ReplaceFile(dir.Path("tangloom.sco"), noLeader);
  ReplaceFile(dir.Path("tangloom.mon"), noLeader);
  ReplaceFile(dir.Path("score.dat"), ResetScoreTable(date));
  // The date starts in column 29.
  ReplaceFile(dir.Path("tangloom.log"),
              WriteLine("Log file reset on " + std::string(10, ' ') + date));

  const std::string configPath = dir.Path("sysop.cfg");
  GameConfig config = ReadGameConfig(configPath);
  ReplaceFile(configPath, ResetConfigText(config, today.month));
}

}  // namespace tangloom::util
