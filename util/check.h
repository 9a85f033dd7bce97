// SPDX-License-Identifier: MIT
// CHECK: reads the game directory as the door and the utility would and
// reports every problem with its file and line, then a short summary.
#pragma once

#include <ostream>

#include "util/game_dir.h"

namespace tangloom::util {

/// Writes one line per finding ("file:line: error: ...", "warning" for what
/// the game survives, "note" for what is merely not there yet), then the
/// summary. Returns 0 when the directory would run (no errors), 1 otherwise.
int RunCheck(const GameDir& dir, std::ostream& out);

}  // namespace tangloom::util
