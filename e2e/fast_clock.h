// SPDX-License-Identifier: MIT
// The programs' clock sped up by the fast clock layer (fast_clock_shim.cc,
// preloaded), so that a test sees minutes of a call pass in seconds.
#pragma once

#include <time.h>

#include <cmath>
#include <string>
#include <utility>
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
  std::vector<std::string> Env(double wallStart = 0) const {
    std::vector<std::string> env = {"TANGLOOM_CLOCK_SPEED=" + std::to_string(speed),
                                    "TANGLOOM_CLOCK_BASE=" + std::to_string(base)};
    if (wallStart > 0) env.push_back("TANGLOOM_CLOCK_START=" + std::to_string(wallStart));
    return tangloom::testing::PreloadEnv(FAST_CLOCK_SHIM, std::move(env));
  }
};

}  // namespace tangloom::e2e
