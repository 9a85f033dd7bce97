// SPDX-License-Identifier: MIT
#include "common/month_history.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>

#include "common/failure.h"
#include "common/files.h"
#include "common/game_files.h"
#include "common/numbers.h"

namespace tangloom {

namespace {

// Works out which month a score reset closes and keeps a copy of the score table under that
// month's name. The year LastResetYear finds in the table's dates feeds ClosingMonth and
// NotBeforeLastReset, and the month that results names the copy KeepMonthScores makes. A separate
// pair of functions recognises an unplayed table by rebuilding it and comparing bytes. Nothing is
// remembered between calls; the files hold all the state.
std::string InDirectory(std::string_view directory, std::string_view name) {
  if (directory.empty() || directory == ".") return std::string(name);
  std::string path(directory);
  if (path.back() != '/') path += '/';
  return path + std::string(name);
}

}  // namespace

namespace {

// The month comes as a float: 4.5 fails the floor test and a NaN fails the comparisons, so a value
// that passes converts to int exactly.
bool AMonth(float resetMonth) {
  return resetMonth >= 1 && resetMonth <= 12 && std::floor(resetMonth) == resetMonth;
}

// The year and month of a date "MM-DD-YYYY"; nothing when it is no date.
std::optional<YearMonth> DateMonth(std::string_view date) {
  // The length is tested first so that both dashes can be indexed. The day is not looked at.
  if (date.size() < 8 || date[2] != '-' || date[5] != '-') return std::nullopt;
  const double month = ParseFieldNumber(date.substr(0, 2));
  const double year = ParseFieldNumber(date.substr(6));
  if (!(month >= 1 && month <= 12) || !(year >= 1 && year <= 9999)) return std::nullopt;
  return YearMonth{static_cast<int>(year), static_cast<int>(month)};
}

bool Before(YearMonth a, YearMonth b) {
  return a.year != b.year ? a.year < b.year : a.month < b.month;
}

// Sizes are compared first, so tables of different length are never read. A failed stat counts as
// different, which makes KeepMonthScores keep a copy rather than skip one.
bool SameBytes(const std::string& a, std::string_view b) {
  struct stat sa, sb;
  if (stat(ResolvePath(a).c_str(), &sa) != 0 || stat(ResolvePath(b).c_str(), &sb) != 0 ||
      sa.st_size != sb.st_size) {
    return false;
  }
  return ReadWholeFile(a) == ReadWholeFile(b);
}

}  // namespace

// `today` needs at least six characters, or substr throws.
YearMonth ClosingMonth(float resetMonth, std::string_view today, std::optional<int> resetYear) {
  const int month = static_cast<int>(ParseFieldNumber(today.substr(0, 2)));
  const int year = static_cast<int>(ParseFieldNumber(today.substr(6)));
  const int last = static_cast<int>(resetMonth);
  // This case goes before `resetYear`: month 3 on 03-15-2027 closes 2027-02, and month 1 on
  // 01-20-2027 closes 2026-12.
  if (!AMonth(resetMonth) || last == month) {
    return month == 1 ? YearMonth{year - 1, 12} : YearMonth{year, month - 1};
  }
  if (resetYear) return {*resetYear, last};
  // Month 11 seen on 03-04-2027 is not below 3, so it belongs to 2026; month 1 is, so it belongs
  // to 2027.
  return {last < month ? year : year - 1, last};
}

std::optional<int> LastResetYear(float resetMonth, std::string_view scorePath) {
  if (!AMonth(resetMonth) || !FileExists(scorePath)) return std::nullopt;
  ScoreFileReader in(scorePath);
  const double declared = in.ReadCount();
  std::optional<YearMonth> latest;
  for (double i = 1; i <= declared; ++i) {
    const std::optional<YearMonth> played = DateMonth(in.Next().date);
    // Records may come in any date order, and one without a readable date is passed over.
    if (played && (!latest || Before(*latest, *played))) latest = played;
  }
  if (!latest) return std::nullopt;
  const int last = static_cast<int>(resetMonth);
  // With a latest date in 2027-01, a reset in month 11 was in 2026 and one in month 1 in 2027.
  return last <= latest->month ? latest->year : latest->year - 1;
}

bool NotBeforeLastReset(std::string_view today, float resetMonth, std::optional<int> resetYear) {
  const std::optional<YearMonth> now = DateMonth(today);
  if (!resetYear || !now || !AMonth(resetMonth)) return true;
  return !Before(*now, YearMonth{*resetYear, static_cast<int>(resetMonth)});
}

std::string HistoryFileName(YearMonth month, int copy) {
  // Even the longest ints make 46 characters, so no name is cut.
  char name[48];
  if (copy <= 1) {
    std::snprintf(name, sizeof name, "%s/%04d-%02d.dat", kHistoryDirectory, month.year,
                  month.month);
  } else {
    std::snprintf(name, sizeof name, "%s/%04d-%02d.%d.dat", kHistoryDirectory, month.year,
                  month.month, copy);
  }
  return name;
}

bool KeepMonthScores(std::string_view directory, std::string_view scorePath, YearMonth month) {
  if (!FileExists(scorePath)) return false;
  MakeDirectory(InDirectory(directory, kHistoryDirectory));
  // Ends at the first free number. With the plain name and ".2" taken it stops at 3, and the table
  // is compared with ".2" only.
  int copy = 1;
  while (FileExists(InDirectory(directory, HistoryFileName(month, copy)))) ++copy;
  // A reset cut short after its copy and made again keeps no second one.
  if (copy > 1 && SameBytes(InDirectory(directory, HistoryFileName(month, copy - 1)), scorePath)) {
    return false;
  }
  // The name was free a moment ago; the caller's lock keeps it so until the copy is made.
  ReplaceFileWithCopyOf(InDirectory(directory, HistoryFileName(month, copy)), scorePath);
  return true;
}

std::optional<std::string> FreshScoreTableDateOf(std::string_view path) {
  if (!FileExists(path)) return std::nullopt;
  struct stat st;
  if (stat(ResolvePath(path).c_str(), &st) != 0) ThrowFileError(errno, std::string(path));
  // Any date gives the fresh table the same length.
  if (static_cast<size_t>(st.st_size) != FreshScoreTableText("01-01-2000").size()) {
    return std::nullopt;
  }
  return FreshScoreTableDate(ReadWholeFile(path));
}

std::optional<std::string> FreshScoreTableDate(std::string_view bytes) {
  constexpr std::string_view kFirst = "\"Nobody\",\"";
  const size_t at = bytes.find(kFirst);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string date(bytes.substr(at + kFirst.size(), 10));
  // The date found is only a candidate: one changed score or an added record makes the rebuilt
  // table differ.
  if (bytes != FreshScoreTableText(date)) return std::nullopt;
  return date;
}

}  // namespace tangloom
