// SPDX-License-Identifier: MIT
#include "common/month_history.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "common/failure.h"
#include "common/files.h"
#include "common/game_files.h"
#include "common/numbers.h"

namespace tangloom {

namespace {

std::string InDirectory(std::string_view directory, std::string_view name) {
  if (directory.empty() || directory == ".") return std::string(name);
  std::string path(directory);
  if (path.back() != '/') path += '/';
  return path + std::string(name);
}

}  // namespace

YearMonth ClosingMonth(float resetMonth, std::string_view today) {
  const int month = static_cast<int>(ParseFieldNumber(today.substr(0, 2)));
  const int year = static_cast<int>(ParseFieldNumber(today.substr(6)));
  const bool aMonth = resetMonth >= 1 && resetMonth <= 12 && std::floor(resetMonth) == resetMonth;
  const int last = static_cast<int>(resetMonth);
  if (!aMonth || last == month) {
    return month == 1 ? YearMonth{year - 1, 12} : YearMonth{year, month - 1};
  }
  return {last < month ? year : year - 1, last};
}

std::string HistoryFileName(YearMonth month) {
  char name[32];
  std::snprintf(name, sizeof name, "%s/%04d-%02d.dat", kHistoryDirectory, month.year, month.month);
  return name;
}

bool KeepMonthScores(std::string_view directory, std::string_view scorePath, YearMonth month) {
  if (!FileExists(scorePath)) return false;
  const std::string kept = InDirectory(directory, HistoryFileName(month));
  if (FileExists(kept)) return false;
  const std::string folder = ResolvePath(InDirectory(directory, kHistoryDirectory));
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) ThrowFileError(errno, folder);
  ReplaceFileWithCopyOf(kept, scorePath);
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
  if (bytes != FreshScoreTableText(date)) return std::nullopt;
  return date;
}

}  // namespace tangloom
