// SPDX-License-Identifier: MIT
// RESET: a new scoring period and a fresh log.
#pragma once

#include "util/console.h"
#include "util/game_dir.h"

namespace tangloom::util {

/// Keeps the closing month's "score.dat" in the history folder, then rewrites
/// "tdate.dat", the two leader files, "score.dat", "tangloom.log" and
/// "sysop.cfg" for a period starting today, holding the node lock throughout;
/// then, with the lock let go, shows its screen ("scr005.dat"). FileError
/// stops it; files already replaced stay replaced.
void RunReset(const GameDir& dir, const ClockSource& clock, Console& console);

}  // namespace tangloom::util
