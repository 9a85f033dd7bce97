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
YearMonth ClosingMonth(float resetMonth, std::string_view today);

/// "history/YYYY-MM.dat".
std::string HistoryFileName(YearMonth month);

/// Copies the score table at `scorePath` to the history file of `month` in
/// `directory`, making the folder when there is none. A month already kept is
/// never overwritten, and a missing table leaves nothing to keep. The caller
/// holds the node lock. Returns true when a copy was made.
bool KeepMonthScores(std::string_view directory, std::string_view scorePath, YearMonth month);

/// The date of the game's fresh table (FreshScoreTableText) when `bytes` are
/// exactly one; nothing otherwise.
std::optional<std::string> FreshScoreTableDate(std::string_view bytes);

/// FreshScoreTableDate of the score table at `path`, read only when it is
/// small enough to be a fresh one (a month's table may be of any size).
std::optional<std::string> FreshScoreTableDateOf(std::string_view path);

}  // namespace tangloom
