// SPDX-License-Identifier: MIT
#include "common/game_config.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/textrec.h"

namespace tangloom {

GameConfig ReadGameConfig(const std::string& path) {
  RecordReader in = ReadRecords(path, kMostWholeFileBytes);
  GameConfig config;
  config.PuzzlesPerGame = ToSingle(in.ReadNumber());
  config.ListCount = ToSingle(in.ReadNumber());
  config.WordsPerList = ToSingle(in.ReadNumber());
  config.ResetMonth = ToSingle(in.ReadNumber());
  config.TournamentFlag = in.ReadText();
  config.ColourBulletinFile = in.ReadText();
  config.PlainBulletinFile = in.ReadText();
  // Each puzzle is a draw from the lists (and a record of the tournament
  // list): a count beyond any game would keep both programs drawing for ages.
  if (!(config.PuzzlesPerGame <= kMostPuzzlesPerGame)) {
    const std::string value = SingleText(config.PuzzlesPerGame);
    const std::string most = SingleText(kMostPuzzlesPerGame);
    throw FileError(
        ErrorCode::kBadRecordNumber, path,
        "Puzzles per game in " + path + " out of range: " + value + " (at most " + most + ")",
        "puzzles per game " + value + " is more than " + most);
  }
  return config;
}

std::string ResetConfigText(const GameConfig& config, int resetMonth) {
  // The month comes from the argument: with config.ResetMonth 2 and resetMonth 3, the text holds 3
  // and config stays unchanged.
  return WriteRecord({Field::Single(config.PuzzlesPerGame)}) +
         WriteRecord({Field::Single(config.ListCount)}) +
         WriteRecord({Field::Single(config.WordsPerList)}) +
         WriteRecord({Field::Single(static_cast<float>(resetMonth))}) +
         WriteLine(config.TournamentFlag) + WriteLine(config.ColourBulletinFile) +
         WriteLine(config.PlainBulletinFile);
}

}  // namespace tangloom
