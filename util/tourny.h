// SPDX-License-Identifier: MIT
// TOURNY: the day's tournament list "tourny.txt".
#pragma once

#include "util/console.h"
#include "util/game_dir.h"

namespace tangloom::util {

/// Draws `PuzzlesPerGame` word records at random from the word lists and puts
/// them in place as "tourny.txt" in one step, so other nodes always find a
/// whole list. A FileError stops the draw; the records drawn until then are
/// put in place before it is passed on. No record drawn: no list.
void RunTourny(const GameDir& dir, const ClockSource& clock, Console& console);

}  // namespace tangloom::util
