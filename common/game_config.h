// SPDX-License-Identifier: MIT
// The game's settings in "sysop.cfg", as both programs read and rewrite them.
#pragma once

#include <string>

namespace tangloom {

/// The seven values of "sysop.cfg", in file order.
struct GameConfig {
  float PuzzlesPerGame = 0;
  float ListCount = 0;
  float WordsPerList = 0;
  float ResetMonth = 0;
  std::string TournamentFlag;
  std::string ColourBulletinFile;
  std::string PlainBulletinFile;
};

/// The most puzzles a game (and the day's tournament list) may have.
inline constexpr float kMostPuzzlesPerGame = 10000;

/// Reads the seven values with Read field (FileError when missing or short).
/// A number of puzzles above kMostPuzzlesPerGame is refused: a FileError
/// naming the file and the value.
GameConfig ReadGameConfig(const std::string& path);

/// The reset form of the file: the first three values and `resetMonth` as
/// records of one number each, then the three texts as plain lines.
std::string ResetConfigText(const GameConfig& config, int resetMonth);

}  // namespace tangloom
