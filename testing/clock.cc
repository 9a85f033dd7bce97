// SPDX-License-Identifier: MIT
#include "testing/clock.h"

#include <time.h>

#include <cmath>
#include <memory>

#include "testing/child.h"

namespace tangloom::testing {

// Turns a fixed moment into calendar readings in UTC, so the date, month and minute given to tests
// do not depend on the day they run. Now alone asks the system for the time.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

ClockReading ReadingAt(double moment) {
  // Floor, not a plain cast, keeps the fraction in 0 to 1 before the epoch too: -0.25 gives second
  // -1 and fraction 0.75.
  const time_t whole = static_cast<time_t>(std::floor(moment));
  tm utc{};
  gmtime_r(&whole, &utc);
  return ClockReading::At(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                          utc.tm_sec, moment - static_cast<double>(whole));
}

std::string Today() {
  return ReadingAt(static_cast<double>(kTestMoment)).DateText();
}

int ThisMonth() {
  return ReadingAt(static_cast<double>(kTestMoment)).month;
}

int MinuteOfDay() {
  return ReadingAt(static_cast<double>(kTestMoment)).MinuteOfDay();
}

std::function<ClockReading()> SteppingClock(ClockReading start, double stepSeconds) {
  // Shared, so that copies of the returned function advance one common clock.
  auto next = std::make_shared<ClockReading>(start);
  return [next, stepSeconds] {
    // The reading is taken before the step, so the first call returns `start` itself.
    ClockReading now = *next;
    *next = AddSeconds(now, stepSeconds);
    return now;
  };
}

}  // namespace tangloom::testing
