// SPDX-License-Identifier: MIT
// The kept score tables of closed months: "history/YYYY-MM.dat" in the game
// directory, a copy of "score.dat" as it stood when its month was reset.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tangloom {

inline constexpr const char* kHistoryDirectory = "history";

struct YearMonth {
  int year = 0;
  int month = 0;  // 1-12
};

/// The month whose scores a reset on `today` ("MM-DD-YYYY") closes: the month
/// of the last reset, `resetMonth`, in the latest year that puts it before
/// today's month. When that is no month (not 1 to 12) or today's own (a
/// second reset within a month), the month before today's.
/// With `resetYear`, the year of the last reset when it is known, that
/// month of that year (unless it is today's month).
YearMonth ClosingMonth(float resetMonth, std::string_view today,
                       std::optional<int> resetYear = std::nullopt);

/// The year of the last reset, `resetMonth`, as the dates of the score table
/// at `scorePath` show it: every record is dated on or after the reset's day
/// (the fresh table's places on that day), so the reset is the last
/// `resetMonth` up to the latest date there. Nothing when the table has no
/// date or `resetMonth` is no month. The table is read record by record.
std::optional<int> LastResetYear(float resetMonth, std::string_view scorePath);

/// False when `today` ("MM-DD-YYYY") lies in a month before that of the last
/// reset (`resetMonth` of `resetYear`): a clock set back across a month's
/// end starts no month.
bool NotBeforeLastReset(std::string_view today, float resetMonth, std::optional<int> resetYear);

/// "history/YYYY-MM.dat"; with `copy` 2 or more, "history/YYYY-MM.N.dat".
std::string HistoryFileName(YearMonth month, int copy = 1);

/// Copies the score table at `scorePath` to the history file of `month` in
/// `directory`, making the folder when there is none. A month already kept is
/// never overwritten: a second reset within a month keeps its table beside
/// the first ("YYYY-MM.2.dat", then ".3" and on). A missing table leaves
/// nothing to keep. The caller holds the node lock. Returns true when a copy
/// was made.
bool KeepMonthScores(std::string_view directory, std::string_view scorePath, YearMonth month);

/// The date of the game's fresh table (FreshScoreTableText) when `bytes` are
/// exactly one; nothing otherwise.
std::optional<std::string> FreshScoreTableDate(std::string_view bytes);

/// FreshScoreTableDate of the score table at `path`, read only when it is
/// small enough to be a fresh one (a month's table may be of any size).
std::optional<std::string> FreshScoreTableDateOf(std::string_view path);

}  // namespace tangloom
