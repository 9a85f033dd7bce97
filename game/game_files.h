// The game's own data files: the score files, the leader records, the bonus
// categories and the tournament date ("sysop.cfg" is common to both programs).
// Every one is read with Read field and written with Write record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_config.h"
#include "common/text.h"

namespace tangloom::game {

inline constexpr const char* kConfigFile = "sysop.cfg";
inline constexpr const char* kScoreFile = "score.dat";
inline constexpr const char* kLeaderFile = "tangloom.sco";
inline constexpr const char* kLastMonthFile = "tangloom.mon";
inline constexpr const char* kCategoryFile = "tangloom.cat";
inline constexpr const char* kListDateFile = "tdate.dat";
inline constexpr const char* kLogFile = "tangloom.log";
inline constexpr const char* kTournamentFile = "tourny.txt";

/// One player of the month. The name is kept in its stored form.
struct ScoreRecord {
  std::string name;
  std::string date;
  int32_t score = 0;
};

/// The month's players in file order. It grows as players enrol: no caller is
/// turned away for want of room.
struct ScoreTable {
  std::vector<ScoreRecord> records;
};

ScoreTable LoadScoreTable();
void SaveScoreTable(const ScoreTable& table);
/// Highest score first; of equal scores the one in the lower place comes first
/// in each pass (a selection sort, so the order of equals is fixed).
void SortScoreTable(ScoreTable& table);
/// The first record holding the name (compared in stored form), or -1.
int FindPlayer(const ScoreTable& table, std::string_view userName);
/// True when a record holding the name carries the date.
bool PlayedOn(const ScoreTable& table, std::string_view userName, std::string_view date);
/// The table right after a monthly reset: ten "Nobody" records at 0.
std::string FreshScoreTableText(std::string_view date);

/// A month's best: the score and who reached it.
struct MonthLeader {
  float score = 0;
  std::string name;
};

MonthLeader ReadMonthLeader(const char* file);
void WriteMonthLeader(const char* file, const MonthLeader& leader);

/// The 20 texts of "tangloom.cat"; anything after them is ignored.
std::vector<std::string> ReadBonusCategories();

/// True when `today` ("MM-DD-YYYY") is a later calendar day than `stored`.
/// Year, month and day are the numbers of the three dash-separated parts, so
/// "01-01-90" has the year 90.
bool IsLaterDate(std::string_view today, std::string_view stored);

/// The monthly test: a new month has begun when `resetMonth` is 12 and the
/// date's month is January, or when the date's month is above `resetMonth`.
bool IsNewMonth(std::string_view date, float resetMonth);

}  // namespace tangloom::game
