#include "game/game_files.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/files.h"
#include "common/numbers.h"
#include "common/textrec.h"

namespace tangloom::game {

namespace {

constexpr int kBonusCategoryCount = 20;

}  // namespace

ScoreTable LoadScoreTable() {
  return ReadScoreTable(kScoreFile);
}

void SaveScoreTable(const ScoreTable& table) {
  ReplaceFile(kScoreFile, ScoreTableText(table));
}

// The selection sort's own order, found without its n x n comparisons (a
// month of many thousand players): pass a takes the first slot holding the
// highest score among slots a to N and exchanges it with slot a. A tree over
// the slots keeps, for each range, that first slot of its highest score;
// after an exchange only the two slots' paths are looked at again.
void SortScoreTable(ScoreTable& table) {
  std::vector<ScoreRecord>& r = table.records;
  constexpr size_t kNone = SIZE_MAX;  // a slot whose pass is done
  size_t leaves = 1;
  while (leaves < r.size()) leaves *= 2;
  std::vector<size_t> tree(2 * leaves, kNone);
  auto first = [&](size_t x, size_t y) {
    if (x == kNone || y == kNone) return x == kNone ? y : x;
    if (r[x].score != r[y].score) return r[x].score > r[y].score ? x : y;
    return std::min(x, y);
  };
  auto recompute = [&](size_t slot, bool done) {
    size_t node = leaves + slot;
    tree[node] = done ? kNone : slot;
    for (node /= 2; node >= 1; node /= 2) tree[node] = first(tree[2 * node], tree[2 * node + 1]);
  };
  for (size_t slot = 0; slot < r.size(); ++slot) tree[leaves + slot] = slot;
  for (size_t node = leaves - 1; node >= 1; --node) {
    tree[node] = first(tree[2 * node], tree[2 * node + 1]);
  }
  for (size_t a = 0; a < r.size(); ++a) {
    const size_t best = tree[1];  // the slots left are a to N
    std::swap(r[a], r[best]);
    recompute(a, true);
    if (best != a) recompute(best, false);
  }
}

int FindPlayer(const ScoreTable& table, std::string_view userName) {
  const std::string stored = StoredText(userName);
  for (size_t i = 0; i < table.records.size(); ++i) {
    if (table.records[i].name == stored) return static_cast<int>(i);
  }
  return -1;
}

bool PlayedOn(const ScoreTable& table, std::string_view userName, std::string_view date) {
  const std::string stored = StoredText(userName);
  for (const ScoreRecord& record : table.records) {
    if (record.name == stored && record.date == date) return true;
  }
  return false;
}

std::vector<std::string> ReadBonusCategories() {
  RecordReader in = ReadRecords(kCategoryFile);
  std::vector<std::string> categories;
  for (int i = 0; i < kBonusCategoryCount; ++i) categories.push_back(in.ReadText());
  return categories;
}

namespace {

struct CalendarDay {
  double year = 0, month = 0, day = 0;
};

CalendarDay ParseDate(std::string_view text) {
  double parts[3] = {0, 0, 0};
  for (double& part : parts) {
    size_t dash = text.find('-');
    part = ParseFieldNumber(text.substr(0, dash));
    text = dash == std::string_view::npos ? std::string_view() : text.substr(dash + 1);
  }
  return {parts[2], parts[0], parts[1]};
}

}  // namespace

bool IsLaterDate(std::string_view today, std::string_view stored) {
  const CalendarDay t = ParseDate(today);
  const CalendarDay s = ParseDate(stored);
  if (t.year != s.year) return t.year > s.year;
  if (t.month != s.month) return t.month > s.month;
  return t.day > s.day;
}

// Any month other than the one of the last reset is a new one: comparing with
// "greater than" would skip the reset for most of a year when nobody played
// across a month's end (11 stored, next call in January).
bool IsNewMonth(std::string_view date, float resetMonth) {
  const std::string_view month = date.substr(0, 2);
  if (resetMonth == 12 && month == "01") return true;
  return ParseFieldNumber(month) != resetMonth;
}

}  // namespace tangloom::game
