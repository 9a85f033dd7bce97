// SPDX-License-Identifier: MIT
// The data files of a game directory read the way a sysop's own tools would,
// apart from the programs' readers: every file whole and in the form its
// writers give it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faults/programs.h"

namespace tangloom::faults {

struct ScoreLine {
  std::string name, date, score;  // as written, without the quotes
  bool operator==(const ScoreLine&) const = default;
};

inline void PrintTo(const ScoreLine& record, std::ostream* os) {
  *os << '{' << ::testing::PrintToString(record.name) << ", " << record.date << ", " << record.score
      << '}';
}

/// "score.dat": the count line, then exactly that many records (a quoted
/// name, a quoted date, a score of digits or the reset's quoted "0"), every
/// line ended by CR LF, nothing after. nullopt when it is not so, with the
/// reason in `why`.
std::optional<std::vector<ScoreLine>> ParseScores(std::string_view text, std::string* why);

/// True when `text` has the form of `shape`: a digit where it has a 9, its
/// other characters as they are.
bool Shaped(std::string_view text, std::string_view shape);

/// The lines of a text whose every line ends with CR LF (nullopt otherwise).
std::optional<std::vector<std::string>> CrlfLines(std::string_view text);

/// Every problem with the data files of `dir`: missing, cut short or not in
/// the form the programs write. Empty when all is well.
std::vector<std::string> CheckDataFiles(const GameDir& dir);

/// The record of `name` in a table, if any.
std::optional<ScoreLine> Find(const std::vector<ScoreLine>& table, const std::string& name);

}  // namespace tangloom::faults
