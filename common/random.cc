// SPDX-License-Identifier: MIT
#include "common/random.h"

#include <cstring>

namespace tangloom {

namespace {

constexpr uint64_t kInitialState = 0x54414E474C4F4F4DULL;  // "TANGLOOM"
constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

// The splitmix64 output function.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

Random::Random() : state_(kInitialState) {}

void Random::Seed(double secondsOfDay) {
  if (secondsOfDay == 0) secondsOfDay = 0;  // -0 seeds as 0
  uint64_t bits = 0;
  std::memcpy(&bits, &secondsOfDay, sizeof bits);
  state_ = Mix(bits ^ kInitialState);
}

double Random::Next() {
  state_ += kGamma;
  return static_cast<double>(Mix(state_) >> 11) * 0x1.0p-53;
}

int Random::Draw(int n) {
  double r = Next();
  if (n <= 0) return 1;
  int k = static_cast<int>(r * n);
  if (k >= n) k = n - 1;  // r * n may round up to n for large n
  return k + 1;
}

}  // namespace tangloom
