#include "platform/clock.h"

#include <time.h>

#include <cmath>
#include <stdexcept>

namespace tangloom {

ClockReading SystemClock::Now() const {
  return ReadSystemClock();
}

double SystemClock::Monotonic() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

VirtualClock::VirtualClock(const ClockReading& start) : start_(start) {}

ClockReading VirtualClock::Now() const {
  return AddSeconds(start_, elapsed_);
}

void VirtualClock::Advance(double seconds) {
  AdvanceTo(elapsed_ + seconds);
}

void VirtualClock::AdvanceTo(double monotonic) {
  if (!std::isfinite(monotonic)) throw std::logic_error("virtual clock moved to no time");
  if (monotonic > elapsed_) elapsed_ = monotonic;
}

}  // namespace tangloom
