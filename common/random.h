// SPDX-License-Identifier: MIT
// The programs' one uniform pseudo-random generator.
#pragma once

#include <cstdint>

namespace tangloom {

/// Uniform values in [0, 1). Starts in a fixed state, the same on every run,
/// until the first Seed (the utility's first draw relies on that).
class Random {
 public:
  Random();
  /// Seed from the time of day (seconds after midnight with fraction).
  void Seed(double secondsOfDay);
  /// The next value r in [0, 1).
  double Next();
  /// A whole number from 1 to n: int(r * n) + 1.
  int Draw(int n);

 private:
  uint64_t state_;
};

}  // namespace tangloom
