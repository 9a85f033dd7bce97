// SPDX-License-Identifier: MIT
// Clock readings for tests: the system clock as the built programs read it,
// and a clock that moves on at every reading.
#pragma once

#include <functional>
#include <string>

#include "common/datetime.h"

namespace tangloom::testing {

/// Today's local date "MM-DD-YYYY", this month (1-12) and the minute of the
/// day (0-1439), as a program started now reads them.
std::string Today();
int ThisMonth();
int MinuteOfDay();

/// A clock that starts at `start` and moves on by `stepSeconds` at every
/// reading.
std::function<ClockReading()> SteppingClock(ClockReading start, double stepSeconds);

}  // namespace tangloom::testing
