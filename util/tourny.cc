#include "util/tourny.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "common/failure.h"
#include "common/files.h"
#include "common/game_config.h"
#include "common/game_files.h"
#include "common/numbers.h"
#include "common/random.h"
#include "common/textrec.h"

namespace tangloom::util {

namespace {

constexpr int kMostLists = 50;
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

// The m-th record of a list, read from its start.
std::string DrawRecord(const GameDir& dir, const std::string& listName, Random& random,
                       const ClockSource& clock, float wordsPerList) {
  RecordReader list = ReadRecords(dir.Path(listName));
  random.Seed(clock().SecondsOfDay());
  const int m = random.Draw(RoundToInt32(wordsPerList));
  std::string word;
  std::string category;
  for (int j = 0; j < m; ++j) {
    word = list.ReadText();
    category = list.ReadText();
  }
  return WriteRecord({Field::Text(word), Field::Text(category)});
}

// The puzzle number and the share of the list drawn with it.
void ShowProgress(Console& console, int64_t puzzle, float puzzlesPerGame) {
  console.PrintLineAt(kProgressRow, kPuzzleColumn, LineNumber(static_cast<float>(puzzle)));
  // Multiplied first, so whole percentages come out whole (29 of 100 is 29).
  const double percent = std::floor(static_cast<double>(puzzle) * 100.0 / puzzlesPerGame);
  console.PrintLineAt(kProgressRow + 1, kPercentColumn, LineNumber(static_cast<float>(percent)));
}

}  // namespace

void RunTourny(const GameDir& dir, const ClockSource& clock, Console& console) {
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
    for (int64_t puzzle = 1; puzzle <= config.PuzzlesPerGame; ++puzzle) {
      ShowProgress(console, puzzle, config.PuzzlesPerGame);
      std::string listName = kSingleWordListFile;
      if (!singleList) {
        listName = WordListFile(random.Draw(RoundToInt32(listCount)));
      }
      drawn += DrawRecord(dir, listName, random, clock, config.WordsPerList);
    }
  } catch (const FileError&) {
    PutListInPlace(listPath, drawn);
    throw;
  }
  PutListInPlace(listPath, drawn);
}

}  // namespace tangloom::util
