#include "common/game_config.h"

#include "common/files.h"
#include "common/numbers.h"
#include "common/textrec.h"

namespace tangloom {

GameConfig ReadGameConfig(const std::string& path) {
  RecordReader in = ReadRecords(path);
  GameConfig config;
  config.PuzzlesPerGame = ToSingle(in.ReadNumber());
  config.ListCount = ToSingle(in.ReadNumber());
  config.WordsPerList = ToSingle(in.ReadNumber());
  config.ResetMonth = ToSingle(in.ReadNumber());
  config.TournamentFlag = in.ReadText();
  config.ColourBulletinFile = in.ReadText();
  config.PlainBulletinFile = in.ReadText();
  return config;
}

std::string ResetConfigText(const GameConfig& config, int resetMonth) {
  return WriteRecord({Field::Single(config.PuzzlesPerGame)}) +
         WriteRecord({Field::Single(config.ListCount)}) +
         WriteRecord({Field::Single(config.WordsPerList)}) +
         WriteRecord({Field::Single(static_cast<float>(resetMonth))}) +
         WriteLine(config.TournamentFlag) + WriteLine(config.ColourBulletinFile) +
         WriteLine(config.PlainBulletinFile);
}

}  // namespace tangloom
