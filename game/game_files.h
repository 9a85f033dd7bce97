// SPDX-License-Identifier: MIT
// The game's own use of its data files: the score table of the game
// directory and its order, the bonus categories and the date tests. The
// records themselves and the file names are shared with the utility
// (common/game_files.h).
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_config.h"
#include "common/game_files.h"
#include "common/text.h"

namespace tangloom::game {

/// "score.dat" of the game directory, the current one.
ScoreTable LoadScoreTable();
void SaveScoreTable(const ScoreTable& table);
/// Highest score first; of equal scores the one in the lower place comes first
/// in each pass (a selection sort, so the order of equals is fixed).
void SortScoreTable(ScoreTable& table);
/// The first record holding the name (compared in stored form), or -1.
int FindPlayer(const ScoreTable& table, std::string_view userName);
/// True when a record holding the name carries the date.
bool PlayedOn(const ScoreTable& table, std::string_view userName, std::string_view date);
/// What the caller's lookup found in "score.dat".
struct PlayerLookup {
  bool playedToday = false;  // a record of the name carries today's date
  bool found = false;        // a record of the name: the first one's score
  int32_t score = 0;
};
/// Appends the record of a new player and rewrites the table.
void EnrolPlayer(std::string_view userName, std::string_view today, int32_t score);
/// The end of a game: the score and the date go into the first record of the
/// name, then the table is sorted (SortScoreTable's order) and rewritten.
/// False, and only the sort, when no record holds the name.
bool StoreFinalScore(std::string_view userName, std::string_view today, int32_t score);

/// The end of a game in steps, so that the node lock is held only for the
/// writes. Made at the start of a call, its look at the table (no lock held:
/// the table is only ever replaced whole) is the caller's lookup as well, and
/// it is kept for the whole call: the end reads the table again only when it
/// was replaced in between. The looked-at table's file is held open (not
/// inherited by the programs the call runs) and let go when this goes.
class FinalScore {
 public:
  /// The first look; a table it cannot read is met again by Found or Store.
  /// `today`: the date the lookup asks for.
  FinalScore(std::string_view userName, std::string_view today);
  ~FinalScore();
  FinalScore(const FinalScore&) = delete;
  FinalScore& operator=(const FinalScore&) = delete;

  /// True when made for the name (compared in stored form).
  bool For(std::string_view userName) const;
  /// The caller's lookup on the table last looked at (looked at again
  /// once the look is used up); the FileError of that look when it failed.
  PlayerLookup Found();
  /// Looks again when the table is no longer the file last looked at (or that
  /// look failed); a failure is kept for Found and Store.
  void LookAgainIfReplaced();
  /// EnrolPlayer with the score, under the node lock, when Found, made under
  /// the same hold of it, holds no record of the name: the look then stands
  /// for the table written.
  void Enrol(int32_t score);
  /// Once, under the node lock: StoreFinalScore, reading the table again only
  /// when it is not the one last looked at.
  bool Store(std::string_view today, int32_t score);

 private:
  struct Plan;
  void Look();
  void LookOrKeepFailure();

  std::string stored_;
  std::string today_;
  std::unique_ptr<ScoreFileReader> in_;
  std::unique_ptr<Plan> plan_;
  std::exception_ptr failure_;  // of the last look
};

/// The 20 texts of "tangloom.cat"; anything after them is ignored.
std::vector<std::string> ReadBonusCategories();

/// True when `today` ("MM-DD-YYYY") is a later calendar day than `stored`.
/// Year, month and day are the numbers of the three dash-separated parts, so
/// "01-01-90" has the year 90.
bool IsLaterDate(std::string_view today, std::string_view stored);

/// The monthly test: a new month has begun whenever the date's month (its
/// first two characters as a number) differs from `resetMonth`, the month of
/// the last reset, whether it lies after it or before it. Never only when it
/// is greater: a reset in November with the next call in January would then
/// wait until December.
bool IsNewMonth(std::string_view date, float resetMonth);

}  // namespace tangloom::game
