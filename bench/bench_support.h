// SPDX-License-Identifier: MIT
// What the benchmarks share: a game directory made from the sample
// installation, the door started on a socket pair the way a BBS starts it,
// the caller's side of that line, what a finished child cost, and the door's
// line input set up in-process as a call runs it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/child.h"
#include "testing/clock.h"
#include "testing/game_dir.h"

namespace tangloom::bench {

/// The sample installation with the example word lists, its README left
/// out, this month's reset done and tournament play off (no child program
/// before the game starts).
class GameDir : public testing::SampleGame {
 public:
  GameDir();
};

/// A running program and the caller's end of its line.
struct Door {
  testing::Child process;
  int line = -1;  // the caller's end of the socket pair
};

/// Starts `program` (argv[0] `name`) with "--line fd:3 --console none
/// door.cfg" in `dir`, `lineEnd` as its descriptor 3, standard input and
/// output on /dev/null.
testing::Child StartOnLine(int lineEnd, const GameDir& dir, const std::string& program,
                           const char* name);

/// Starts "tangl30 --line fd:3 --console none door.cfg" in `dir`.
Door StartDoor(const GameDir& dir);

/// Reads the line until `marker` has arrived; false after `seconds`.
bool ReadUntil(int fd, const std::string& marker, double seconds);
/// Reads and drops what arrives for `seconds`.
void DrainFor(int fd, double seconds);
void Type(int fd, const std::string& keys);

/// How a child ended and what it used (its own and its children's).
struct Ended {
  int status = -1;
  rusage use{};
  double maxRssMb() const { return static_cast<double>(use.ru_maxrss) / 1024.0; }
};
Ended Reap(testing::Child& child);

/// Runs "tglaux MODE" in `dir` (output dropped); wall seconds in `seconds`.
Ended RunUtility(const GameDir& dir, const std::string& mode, double* seconds);

using testing::Now;  // seconds on a steady clock

struct Spread {
  double median, p90, max;
};
Spread SpreadOf(std::vector<double> values);

/// The door as a call runs it on descriptor `fd` (real clock, event pump,
/// descriptor line, headless console, supervision started, the screen
/// cleared), then its line input, InputLine(0, 0, 15, 0), again and again
/// while `more()`. A hang-up ends it with ProgramEnd.
void RunDoorInput(int fd, const std::function<bool()>& more);

std::string DoorProgram();
std::string UtilityProgram();

}  // namespace tangloom::bench
