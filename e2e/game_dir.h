// SPDX-License-Identifier: MIT
// What the door processes of the end-to-end tests are given and leave: game
// directories, dates and the sample's word lists.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/clock.h"
#include "testing/game_dir.h"
#include "testing/temp_dir.h"

namespace tangloom::e2e {

using tangloom::testing::Lines;
using tangloom::testing::MinuteOfDay;
using tangloom::testing::ReadFile;
using tangloom::testing::SampleDir;
using tangloom::testing::SourceDir;
using tangloom::testing::TempDir;
using tangloom::testing::ThisMonth;
using tangloom::testing::Today;
using tangloom::testing::WithCrlf;
using tangloom::testing::WriteFile;

/// A copy of the sample installation (or of another game directory).
using GameDir = tangloom::testing::SampleGame;

/// What a door may write back for `entry` minutes left, when the call ran
/// from local minute `start` to `end`: one text per minute that may have
/// been counted.
std::vector<std::string> MinutesLeftTexts(int entry, int start, int end);

/// The sample's word lists, to solve a shuffled word from its letters and clue.
class WordLists {
 public:
  explicit WordLists(const std::string& dir);
  /// The listed word with the letters of `shuffled` and the clue `clue`;
  /// empty when there is none.
  std::string Solve(const std::string& shuffled, const std::string& clue) const;
  size_t size() const { return words_.size(); }

 private:
  std::multimap<std::string, std::pair<std::string, std::string>> words_;  // letters sorted
};

}  // namespace tangloom::e2e
