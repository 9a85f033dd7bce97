// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "platform/signals.h"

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

bool SystemClock::NotYet(double at) const {
  return WakeAlarmSetBy(at);
}

void SystemClock::Wait(PumpWait& wait) {
  // The one poll below takes in what waits, or blocks until something comes:
  // a look at the descriptors before it would cost every key a second poll.
  if (wait.Ready()) return;
  const double wake = wait.Wake();
  // The alarm of an earlier wait still rings in time for this one (the
  // usual wait for the next key): no reading, no time-out.
  if (wake != kNever && wait.WokenByAlarm() && WakeAlarmSetBy(wake)) {
    wait.BeforeBlock();
    wait.Poll(-1);
    return;
  }
  const double now = Monotonic();
  int timeout = wake == kNever ? -1 : TimeoutMs(wake - now);
  if (timeout > 0 && wait.WokenByAlarm() && ArmWakeAlarm(wake, now)) timeout = -1;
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
  const double wake = std::min(wait.Wake(), wait.NextInputAt());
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
