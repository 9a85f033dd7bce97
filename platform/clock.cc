#include "platform/clock.h"

#include <time.h>

#include <cmath>
#include <stdexcept>

namespace tangloom {

ClockReading SystemClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  ClockReading r;
  r.year = local.tm_year + 1900;
  r.month = local.tm_mon + 1;
  r.day = local.tm_mday;
  r.hour = local.tm_hour;
  r.minute = local.tm_min;
  // A leap second reads as the last second of its minute.
  r.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  r.fraction = static_cast<double>(ts.tv_nsec) / 1e9;
  return r;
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
