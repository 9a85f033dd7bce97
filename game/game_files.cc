// SPDX-License-Identifier: MIT
#include "game/game_files.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "common/failure.h"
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

namespace {

// Beyond this many records out of order the table is sorted in memory.
constexpr size_t kMostOutOfOrder = 20000;
// Every this many slots the first pass notes where the record begins and its
// score, so that the second can pass over runs of records unread.
constexpr size_t kIndexEvery = 256;

// A record held while the rest of the table streams past.
struct HeldRecord {
  int32_t score = 0;
  std::string text;
};

// What the first pass over the table learnt.
struct TableMap {
  size_t records = 0;
  std::map<size_t, HeldRecord> held;  // by slot: the caller's, and those out of order
  std::vector<size_t> heldSlots;      // the same slots, in order
  std::vector<size_t> oddSlots;       // records whose bytes are not as written back
  struct Mark {
    size_t slot;
    uint64_t offset;
    int32_t score;
  };
  std::vector<Mark> marks;    // every kIndexEvery-th slot
  uint64_t recordsStart = 0;  // the offset of the first record
  uint64_t recordsEnd = 0;    // the offset after the last declared record
};

// The first slot of a sorted list at or after `slot` (SIZE_MAX when none).
size_t NextIn(const std::vector<size_t>& slots, size_t slot) {
  auto at = std::lower_bound(slots.begin(), slots.end(), slot);
  return at == slots.end() ? SIZE_MAX : *at;
}

// The selection sort's passes over a table that is in order but for a few
// records, which are held (with their slots) while the rest streams: in each
// pass the first of the remaining slots of the highest score is either the
// next streamed record (the streamed ones stay in order, each in its slot) or
// one of the held ones; the record of the pass's own slot moves to the
// winner's slot, and is held from then on. A run of streamed records that
// wins pass after pass is copied as it stands in the file.
class SortedStream {
 public:
  explicit SortedStream(TableMap map) : map_(std::move(map)), held_(std::move(map_.held)) {
    for (const auto& [slot, record] : held_) order_.insert({-int64_t{record.score}, slot});
  }

  void Write(ScoreFileReader& in, ReplacementWriter& out) {
    in_ = &in;
    const size_t records = map_.records;
    Advance();
    for (size_t a = 1; a <= records;) {
      if (streamedSlot_ == a && Jump(a, out)) continue;
      const bool streamedLeft = streamedSlot_ != 0;
      const bool streamedWins =
          streamedLeft &&
          (order_.empty() || streamed_->score > -order_.begin()->first ||
           (streamed_->score == -order_.begin()->first && streamedSlot_ < order_.begin()->second));
      if (streamedWins) {
        out.Write(streamed_->text);
        const size_t from = streamedSlot_;
        Advance();
        if (from != a) Move(a, from);  // the pass's slot held a record
        ++a;
        continue;
      }
      const size_t best = order_.begin()->second;
      HeldRecord winner = Take(best);
      out.Write(winner.text);
      if (best != a) {
        if (streamedSlot_ == a) {
          Hold(best, {streamed_->score, std::string(streamed_->text)});
          Advance();
        } else {
          Move(a, best);
        }
      }
      ++a;
    }
  }

 private:
  // Slot `a` holds the next streamed record: the streamed records from it on
  // win every pass up to the next held or odd slot for as long as their
  // score is not below the best held one. The marks say how far that goes
  // without reading them.
  bool Jump(size_t& a, ReplacementWriter& out) {
    const size_t limit = std::min({NextIn(map_.heldSlots, a), NextIn(map_.oddSlots, a),
                                   held_.empty() ? SIZE_MAX : held_.begin()->first});
    if (held_.empty() && limit == SIZE_MAX) {
      in_->CopyTo(in_->RecordStart(), map_.recordsEnd, out);
      a = map_.records + 1;
      streamedSlot_ = 0;
      return true;
    }
    const int64_t lowest = held_.empty() ? INT64_MIN : -order_.begin()->first;
    // The last mark after `a` and before the limit whose score still wins.
    const auto& marks = map_.marks;
    auto first =
        std::upper_bound(marks.begin(), marks.end(), a,
                         [](size_t slot, const TableMap::Mark& m) { return slot < m.slot; });
    auto last =
        std::lower_bound(first, marks.end(), limit,
                         [](const TableMap::Mark& m, size_t slot) { return m.slot < slot; });
    auto wins = std::partition_point(first, last,
                                     [&](const TableMap::Mark& m) { return m.score >= lowest; });
    if (wins == first) return false;
    const TableMap::Mark& to = *(wins - 1);
    in_->CopyTo(in_->RecordStart(), to.offset, out);
    in_->SeekTo(to.offset);
    next_ = to.slot;
    a = to.slot;
    Advance();
    return true;
  }

  // The next streamed record and its slot (0 when none is left).
  void Advance() {
    const std::vector<size_t>& skip = map_.heldSlots;
    for (;;) {
      if (next_ > map_.records) {
        streamedSlot_ = 0;
        return;
      }
      const size_t slot = next_++;
      streamed_ = &in_->Next();
      while (skipAt_ < skip.size() && skip[skipAt_] < slot) ++skipAt_;
      if (skipAt_ < skip.size() && skip[skipAt_] == slot) continue;
      streamedSlot_ = slot;
      return;
    }
  }

  HeldRecord Take(size_t slot) {
    auto at = held_.find(slot);
    HeldRecord record = std::move(at->second);
    held_.erase(at);
    order_.erase({-int64_t{record.score}, slot});
    return record;
  }

  void Hold(size_t slot, HeldRecord record) {
    order_.insert({-int64_t{record.score}, slot});
    held_.emplace(slot, std::move(record));
  }

  void Move(size_t from, size_t to) { Hold(to, Take(from)); }

  TableMap map_;
  std::map<size_t, HeldRecord> held_;
  std::set<std::pair<int64_t, size_t>> order_;  // highest score, then lowest slot
  size_t skipAt_ = 0;
  ScoreFileReader* in_ = nullptr;
  size_t next_ = 1;
  const ScoreRecordView* streamed_ = nullptr;
  size_t streamedSlot_ = 0;
};

bool StoreInMemory(const std::string& stored, std::string_view today, int32_t score) {
  ScoreTable table = LoadScoreTable();
  const int place = FindPlayer(table, stored);
  if (place >= 0) {
    table.records[place].score = score;
    table.records[place].date = std::string(today);
  }
  SortScoreTable(table);
  SaveScoreTable(table);
  return place >= 0;
}

}  // namespace

struct FinalScore::Plan {
  TableMap map;
  size_t callerSlot = 0;    // 0: no record of the name
  bool disordered = false;  // too many records out of order: sorted in memory
  PlayerLookup found;
};

FinalScore::FinalScore(std::string_view userName, std::string_view today)
    : stored_(StoredText(userName)), today_(today) {
  LookOrKeepFailure();
}

FinalScore::~FinalScore() = default;

bool FinalScore::For(std::string_view userName) const {
  return stored_ == StoredText(userName);
}

PlayerLookup FinalScore::Found() {
  if (plan_ == nullptr && !failure_) LookOrKeepFailure();
  if (failure_) std::rethrow_exception(failure_);
  return plan_->found;
}

// A look without the lock: whatever fails is met again under it.
void FinalScore::LookOrKeepFailure() {
  try {
    Look();
  } catch (const FileError&) {
    failure_ = std::current_exception();
  }
}

// The first look stands while the table is still the file it looked at: the
// table is replaced, never changed in place, and the open file is the old one.
void FinalScore::LookAgainIfReplaced() {
  if (plan_ == nullptr || !in_->StillTheFile()) LookOrKeepFailure();
}

// The pass: where the caller's first record is, which records are out of
// order (held), which are not in the form they are written back in, and a
// mark every kIndexEvery slots; and the caller's lookup. Past the bound of
// records out of order only the lookup goes on, and the count.
void FinalScore::Look() {
  in_.reset();
  plan_.reset();
  failure_ = nullptr;
  auto in = std::make_unique<ScoreFileReader>(kScoreFile);
  auto plan = std::make_unique<Plan>();
  TableMap& map = plan->map;
  // Kept in locals while the records stream: the reader's calls would have
  // them read back from the plan for each record.
  const std::string_view stored = stored_, today = today_;
  PlayerLookup found;
  size_t slot = 0, callerSlot = 0, held = 0;
  bool disordered = false;
  int64_t lowest = INT64_MAX;  // of the records streamed so far
  const double declared = in->ReadCount();
  map.recordsStart = in->Offset();
  for (double i = 1; i <= declared; ++i) {
    const ScoreRecordView& record = in->Next();
    ++slot;
    // The last letters first: names of one length mostly differ there.
    const bool named =
        record.name.size() == stored.size() &&
        (stored.empty() || (record.name.back() == stored.back() && record.name == stored));
    // The lookup never takes an empty name for the caller's.
    if (named && !stored.empty()) {
      // A clock set back over midnight finds a game of a later day: played.
      if (record.date == today || IsLaterDate(record.date, today)) found.playedToday = true;
      if (!found.found) {
        found.found = true;
        found.score = record.score;
      }
    }
    if (disordered) continue;
    if (!in->RecordAsWritten()) map.oddSlots.push_back(slot);
    if ((slot - 1) % kIndexEvery == 0) map.marks.push_back({slot, in->RecordStart(), record.score});
    if (callerSlot == 0 && named) {
      callerSlot = slot;
      map.held.emplace(slot, HeldRecord{});  // its score and text come with the game's end
      map.heldSlots.push_back(slot);
      ++held;
    } else if (record.score > lowest) {
      map.held.emplace(slot, HeldRecord{record.score, std::string(record.text)});
      map.heldSlots.push_back(slot);
      ++held;
    } else {
      lowest = record.score;
    }
    if (held > kMostOutOfOrder || map.oddSlots.size() > kMostOutOfOrder) {
      disordered = true;  // the map is of no more use: its memory goes
      map.held.clear();
      map.heldSlots = {};
      map.oddSlots = {};
      map.marks = {};
    }
  }
  map.records = slot;
  map.recordsEnd = in->Offset();
  plan->callerSlot = callerSlot;
  plan->disordered = disordered;
  plan->found = found;
  in_ = std::move(in);
  plan_ = std::move(plan);
}

// The new table is the old records in their written form, then the new one:
// what the look knew of the old table stands, at the offsets of the new one.
// Records all in their written form are copied as they stand.
void FinalScore::Enrol(int32_t score) {
  Found();  // the failure of the look, if it failed
  Plan& plan = *plan_;
  TableMap& map = plan.map;
  const std::string count = ScoreCountText(map.records + 1);
  const std::string added = ScoreRecordText({stored_, today_, score});
  std::vector<TableMap::Mark> marks = map.marks;
  uint64_t addedAt = 0;
  ReplaceFileWith(kScoreFile, [&](ReplacementWriter& out) {
    out.Write(count);
    if (map.oddSlots.empty() && !plan.disordered) {
      in_->CopyTo(map.recordsStart, map.recordsEnd, out);
      for (TableMap::Mark& mark : marks) mark.offset += count.size() - map.recordsStart;
      addedAt = count.size() + (map.recordsEnd - map.recordsStart);
    } else {
      in_->Rewind();
      in_->ReadCount();
      uint64_t offset = count.size();
      auto mark = marks.begin();
      for (size_t slot = 1; slot <= map.records; ++slot) {
        const std::string_view text = in_->Next().text;
        if (mark != marks.end() && mark->slot == slot) (mark++)->offset = offset;
        out.Write(text);
        offset += text.size();
      }
      addedAt = offset;
    }
    out.Write(added);
  });
  // A table too far out of order, or a caller's record before the new one
  // (the lookup takes no empty name), is looked at again at the game's end.
  const bool stands = !plan.disordered && plan.callerSlot == 0;
  try {
    in_ = std::make_unique<ScoreFileReader>(kScoreFile);  // the table just written
  } catch (const FileError&) {
    in_.reset();
  }
  if (in_ == nullptr || !stands) {
    in_.reset();
    plan_.reset();
    return;
  }
  const size_t slot = ++map.records;
  if ((slot - 1) % kIndexEvery == 0) marks.push_back({slot, addedAt, score});
  map.marks = std::move(marks);
  map.oddSlots.clear();
  map.recordsStart = count.size();
  map.recordsEnd = addedAt + added.size();
  plan.callerSlot = slot;
  map.held.emplace(slot, HeldRecord{});
  map.heldSlots.push_back(slot);
  if (map.held.size() > kMostOutOfOrder) plan.disordered = true;
  plan.found = {.playedToday = true, .found = true, .score = score};
}

bool FinalScore::Store(std::string_view today, int32_t score) {
  if (plan_ == nullptr || !in_->StillTheFile()) Look();
  if (plan_->disordered) return StoreInMemory(stored_, today, score);
  const bool found = plan_->callerSlot != 0;
  if (found) {
    plan_->map.held[plan_->callerSlot] = {score,
                                          ScoreRecordText({stored_, std::string(today), score})};
  }
  in_->Rewind();
  in_->ReadCount();
  const size_t records = plan_->map.records;
  SortedStream sorted(std::move(plan_->map));
  ReplaceFileWith(kScoreFile, [&](ReplacementWriter& out) {
    out.Write(ScoreCountText(records));
    sorted.Write(*in_, out);
  });
  plan_.reset();
  return found;
}

void EnrolPlayer(std::string_view userName, std::string_view today, int32_t score) {
  FinalScore(userName, today).Enrol(score);
}

bool StoreFinalScore(std::string_view userName, std::string_view today, int32_t score) {
  return FinalScore(userName, today).Store(today, score);
}

std::vector<std::string> ReadBonusCategories() {
  RecordReader in = ReadRecords(kCategoryFile, kMostWholeFileBytes);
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
