// SPDX-License-Identifier: MIT
#include "util/tourny.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "common/game_config.h"
#include "common/game_files.h"
#include "common/numbers.h"
#include "common/random.h"
#include "common/textrec.h"
#include "util/league.h"

namespace tangloom::util {

namespace {

constexpr int kMostLists = kMostWordLists;
constexpr int kProgressRow = 10;
constexpr int kPuzzleColumn = 18;
constexpr int kPercentColumn = 20;

// The list as it stands, or none when nothing was drawn.
void PutListInPlace(const std::string& path, const std::string& records) {
  if (records.empty()) {
    DeleteFile(path);
  } else {
    ReplaceFile(path, records);
  }
}

// Every this many records an open list notes where the next one begins.
constexpr int kMarkEvery = 4096;

// A word list kept open from one puzzle to the next, so that each record is
// read at most about once: a draw further down reads on from the last one, a
// draw further up reads on from the last mark before it.
struct OpenList {
  std::unique_ptr<WordListReader> in;
  int place = 0;                      // records read
  std::vector<uint64_t> marks = {0};  // where record n * kMarkEvery + 1 begins
  std::string word;
  std::string category;

  // The record at `want` (1 to the list's length): empty texts below 1.
  std::string Record(int want) {
    if (want < 1) return WriteRecord({Field::Text(""), Field::Text("")});
    if (want < place) {
      const size_t mark = std::min(static_cast<size_t>((want - 1) / kMarkEvery), marks.size() - 1);
      in->SeekTo(marks[mark]);
      place = static_cast<int>(mark) * kMarkEvery;
    }
    // The records before the drawn one are passed over in runs that stop at
    // each mark; a line the skip cannot tell is read on its own.
    while (place < want) {
      if (place % kMarkEvery == 0 && static_cast<size_t>(place / kMarkEvery) == marks.size()) {
        marks.push_back(in->Offset());
      }
      const int run = std::min(want - 1, (place / kMarkEvery + 1) * kMarkEvery) - place;
      const size_t passed = run > 0 ? in->Skip(static_cast<size_t>(run)) : 0;
      if (passed > 0) {
        place += static_cast<int>(passed);
        continue;
      }
      const WordListReader::Entry& entry = in->Next();
      if (++place == want) {
        word = entry.word;
        category = entry.category;
      }
    }
    return WriteRecord({Field::Text(word), Field::Text(category)});
  }
};

// The puzzle number and the share of the list drawn with it.
void ShowProgress(Console& console, int64_t puzzle, float puzzlesPerGame) {
  console.PrintLineAt(kProgressRow, kPuzzleColumn, LineNumber(static_cast<float>(puzzle)));
  // Multiplied first, so whole percentages come out whole (29 of 100 is 29).
  const double percent = std::floor(static_cast<double>(puzzle) * 100.0 / puzzlesPerGame);
  console.PrintLineAt(kProgressRow + 1, kPercentColumn, LineNumber(static_cast<float>(percent)));
}

}  // namespace

void RunTourny(const GameDir& dir, const ClockSource& clock, Console& console) {
  const LeagueSetup league{dir, clock, [] { return static_cast<uint64_t>(std::time(nullptr)); }};
  if (TakeLeagueWords(league)) return;
  const std::string listPath = dir.Path(kTournamentFile);
  // The old list is dropped only when the new one takes its place; a first
  // run, with none yet, is nothing to complain of.

  std::string drawn;
  try {
    const GameConfig config = ReadGameConfig(dir.Path(kConfigFile));
    console.ClearScreen();
    console.Type(dir.Path("scr007.dat"), "scr007.dat");

    const bool singleList = config.ListCount == 1;
    const float listCount = config.ListCount > kMostLists ? kMostLists : config.ListCount;
    // Unseeded: the first list of every run comes from the initial state.
    Random random;
    std::map<std::string, OpenList> lists;
    for (int64_t puzzle = 1; puzzle <= config.PuzzlesPerGame; ++puzzle) {
      ShowProgress(console, puzzle, config.PuzzlesPerGame);
      std::string listName = kSingleWordListFile;
      if (!singleList) {
        listName = WordListFile(random.Draw(RoundToInt32(listCount)));
      }
      // Each puzzle takes the list as it stands: opened again when it was
      // changed, replaced or removed since the last puzzle that used it.
      OpenList& list = lists[listName];
      if (list.in == nullptr || !list.in->StillTheFile()) {
        list = OpenList{std::make_unique<WordListReader>(dir.Path(listName)), 0, {0}, {}, {}};
      }
      random.Seed(clock().SecondsOfDay());
      drawn += list.Record(random.Draw(RoundToInt32(config.WordsPerList)));
    }
  } catch (const FileError&) {
    PutListInPlace(listPath, drawn);
    throw;
  }
  PutListInPlace(listPath, drawn);
  SendLeagueWords(league);
}

}  // namespace tangloom::util
