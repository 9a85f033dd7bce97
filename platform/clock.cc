// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace tangloom {

namespace {

int TimeoutMs(double seconds) {
  if (!(seconds > 0)) return 0;  // NaN too
  double ms = std::ceil(seconds * 1000.0);
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

SystemClock::SystemClock(std::function<ClockReading()> wall) : wall_(std::move(wall)) {}

ClockReading SystemClock::Now() const {
  return wall_ ? wall_() : ReadSystemClock();
}

double SystemClock::Monotonic() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void SystemClock::Wait(PumpWait& wait) {
  // The one poll below takes in what waits, or blocks until something comes:
  // a look at the descriptors before it would cost every key a second poll.
  if (wait.Ready()) return;
  // The time left, from one reading, as the poll's relative time-out: no
  // timer of the kernel's is set, so a clock faked in user space (faketime)
  // still ends the wait when it should.
  const double wake = wait.Wake();
  const int timeout = wake == kNever ? -1 : TimeoutMs(wake - Monotonic());
  if (timeout != 0) wait.BeforeBlock();
  wait.Poll(timeout);
}

VirtualClock::VirtualClock(const ClockReading& start) : start_(start) {}

ClockReading VirtualClock::Now() const {
  return AddSeconds(start_, elapsed_ + wallStep_);
}

void VirtualClock::Wait(PumpWait& wait) {
  // Descriptors (a test's pipe) are looked at first: time must not jump past
  // input that is already there.
  if (wait.Poll(0) || wait.Ready()) return;
  const double wake = wait.Wake();
  if (wake == kNever) throw std::logic_error("virtual wait with nothing to wait for");
  if (wake > elapsed_) {
    wait.BeforeBlock();
    AdvanceTo(wake);
  }
}

void VirtualClock::Advance(double seconds) {
  AdvanceTo(elapsed_ + seconds);
}

void VirtualClock::AdvanceTo(double monotonic) {
  if (!std::isfinite(monotonic)) throw std::logic_error("virtual clock moved to no time");
  if (monotonic > elapsed_) elapsed_ = monotonic;
}

}  // namespace tangloom
