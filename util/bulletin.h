// BULL: the colour and the plain high-score bulletins.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "util/game_dir.h"

namespace tangloom::util {

/// One player of the month in "score.dat".
struct ScoreRecord {
  std::string name;
  std::string date;
  int32_t score = 0;
};

/// A leader record of "tangloom.sco" or "tangloom.mon".
struct MonthLeader {
  float score = 0;
  std::string name;
};

/// The first ten records of the table, the ten best.
using TopTen = std::array<ScoreRecord, 10>;

/// The ANSI colour bulletin, 14 lines of escape sequences and box characters.
std::string ColourBulletin(const TopTen& top, const MonthLeader& lastMonth);
/// The plain text bulletin, 18 lines.
std::string PlainBulletin(const TopTen& top);

/// Reads "score.dat", "sysop.cfg" and "tangloom.mon", then writes the colour
/// bulletin to `ColourBulletinFile` and "highbull.dat" and the plain one to
/// `PlainBulletinFile`. FileError stops it; files already written stay.
void RunBull(const GameDir& dir);

}  // namespace tangloom::util
