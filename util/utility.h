// SPDX-License-Identifier: MIT
// The utility's entry: configuration first, then the mode word.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "util/game_dir.h"

namespace tangloom::util {

/// What a run works with, so that tests can supply their own.
struct UtilitySetup {
  GameDir dir;
  ClockSource clock;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  /// Standard output is a terminal: screens are cleared and positioned.
  bool outIsTerminal = false;
  /// That terminal's locale is UTF-8: the screens are sent in UTF-8.
  bool outIsUtf8 = false;
};

/// The mode word of a command line: the arguments after the program name
/// joined by single blanks, leading blanks skipped, a to z in upper case.
std::string ModeWord(const std::vector<std::string>& args);

/// Runs one mode. `args` are the arguments after the program name. Returns
/// the exit status: 0 done, 1 stopped by a file error (its text on `err`),
/// 2 no mode selected (a usage line on `err`). "--help" and "--version" alone
/// print the usage or the version on `out` and return 0.
int RunUtility(const std::vector<std::string>& args, const UtilitySetup& setup);

/// The same in the current directory with a clock standing at `now`.
int RunUtility(const std::vector<std::string>& args, const ClockReading& now, std::ostream& out,
               std::ostream& err, bool outIsTerminal);

}  // namespace tangloom::util
