// SPDX-License-Identifier: MIT
// Clock readings for tests: the day the tests' programs live in, and a clock
// that moves on at every reading.
#pragma once

#include <functional>
#include <string>

#include "common/datetime.h"

namespace tangloom::testing {

/// The reading of `moment` (seconds since the epoch) in UTC, the zone the
/// tests' programs run in unless a test says otherwise.
ClockReading ReadingAt(double moment);
/// The local date "MM-DD-YYYY", the month (1-12) and the minute of the day
/// (0-1439) the tests' programs start at: those of kTestMoment.
std::string Today();
int ThisMonth();
int MinuteOfDay();

/// Seconds on the steady clock, for what a test itself waits for and
/// measures; never the day its programs live in.
double Now();

/// A clock that starts at `start` and moves on by `stepSeconds` at every
/// reading.
std::function<ClockReading()> SteppingClock(ClockReading start, double stepSeconds);

}  // namespace tangloom::testing
