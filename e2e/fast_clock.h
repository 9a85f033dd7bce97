// SPDX-License-Identifier: MIT
// The programs' clock sped up by the tests' clock layer, so that a test sees
// minutes of a call pass in seconds.
#pragma once

#include <time.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e/caller.h"
#include "testing/child.h"

namespace tangloom::e2e {

// The door's clock, sped up, as the test follows it.
struct FastClock {
  double speed;
  double base = Now();
  double Seconds() const { return (Now() - base) * speed; }
  // Real seconds until the door's clock reads `seconds`.
  void WaitUntil(double seconds) const {
    const double real = base + seconds / speed - Now();
    if (real > 0) {
      timespec ts{static_cast<time_t>(real), static_cast<long>((real - std::floor(real)) * 1e9)};
      nanosleep(&ts, nullptr);
    }
  }
  /// The door's wall clock reads `wallStart` at the base.
  std::vector<std::string> Env(double wallStart = static_cast<double>(testing::kTestMoment)) const {
    testing::ClockSettings clock;
    clock.wallStart = wallStart;
    clock.speed = speed;
    clock.base = base;
    return testing::ClockEnv(clock);
  }
};

}  // namespace tangloom::e2e
