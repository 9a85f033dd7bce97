// SPDX-License-Identifier: MIT
#include "testing/clock.h"

#include <memory>

namespace tangloom::testing {

std::string Today() {
  return ReadSystemClock().DateText();
}

int ThisMonth() {
  return ReadSystemClock().month;
}

int MinuteOfDay() {
  return ReadSystemClock().MinuteOfDay();
}

std::function<ClockReading()> SteppingClock(ClockReading start, double stepSeconds) {
  auto next = std::make_shared<ClockReading>(start);
  return [next, stepSeconds] {
    ClockReading now = *next;
    *next = AddSeconds(now, stepSeconds);
    return now;
  };
}

}  // namespace tangloom::testing
