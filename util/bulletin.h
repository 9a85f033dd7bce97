// SPDX-License-Identifier: MIT
// BULL: the colour and the plain high-score bulletins.
#pragma once

#include <array>
#include <string>

#include "common/game_files.h"
#include "util/game_dir.h"

namespace tangloom::util {

/// The first ten records of the table, the ten best.
using TopTen = std::array<ScoreRecord, 10>;

/// The first ten records of the table at `path`; only the start of the table
/// is read, however many players it holds.
TopTen ReadTopTen(const std::string& path);

/// The ANSI colour bulletin, 14 lines of escape sequences and box characters.
std::string ColourBulletin(const TopTen& top, const MonthLeader& lastMonth);
/// The plain text bulletin, 18 lines.
std::string PlainBulletin(const TopTen& top);

/// Reads "score.dat", "sysop.cfg" and "tangloom.mon", then writes the colour
/// bulletin to `ColourBulletinFile` and "highbull.dat" and the plain one to
/// `PlainBulletinFile`. FileError stops it; files already written stay.
void RunBull(const GameDir& dir, const ClockSource& clock);

}  // namespace tangloom::util
