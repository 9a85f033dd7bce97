// SPDX-License-Identifier: MIT
// The one clock of each program.
#pragma once

#include <functional>
#include <limits>

#include "common/datetime.h"

namespace tangloom {

inline constexpr double kNever = std::numeric_limits<double>::infinity();

/// One wait of the event pump, as its clock carries it out.
class PumpWait {
 public:
  virtual ~PumpWait() = default;
  /// Input already buffered or a hang-up pending: nothing to wait for.
  virtual bool Ready() const = 0;
  /// The Monotonic() time the wait ends by (the deadline or the nearest
  /// timer); kNever when nothing limits it.
  virtual double Wake() const = 0;
  /// One poll on the pump's descriptors (-1: no time limit), taking in what
  /// is readable. False when nothing was ready.
  virtual bool Poll(int timeoutMs) = 0;
  /// Just before the wait really blocks (the console paints its screen).
  virtual void BeforeBlock() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  /// Local date and time from one reading: the wall clock, for what is shown
  /// or written as a time of day or a date. It may step (daylight saving, a
  /// clock set by hand); nothing measures elapsed time with it.
  virtual ClockReading Now() const = 0;
  /// Seconds on a steady timeline, for deadlines and every elapsed time.
  virtual double Monotonic() const = 0;
  /// One wait of the event pump: returns at once when it is ready, otherwise
  /// until a descriptor is ready or Monotonic() reaches its wake time.
  virtual void Wait(PumpWait& wait) = 0;
};

/// Real time: a wait is one poll whose time-out is the time left until its
/// wake time, from one reading of the monotonic clock.
class SystemClock : public Clock {
 public:
  /// `wall` reads the local date and time (the system's by default).
  explicit SystemClock(std::function<ClockReading()> wall = nullptr);
  ClockReading Now() const override;
  double Monotonic() const override;
  void Wait(PumpWait& wait) override;

 private:
  std::function<ClockReading()> wall_;
};

/// Starts at a given date and time and advances only when told to: a wait of
/// the event pump jumps it to the next deadline or the next scripted input.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(const ClockReading& start);
  ClockReading Now() const override;
  double Monotonic() const override { return elapsed_; }
  void Wait(PumpWait& wait) override;
  void Advance(double seconds);
  /// Moves to the given Monotonic() value; never backwards.
  void AdvanceTo(double monotonic);
  /// Sets the wall clock forward (or back, when negative) without moving the
  /// steady timeline: daylight saving, a clock set by hand.
  void StepWall(double seconds) { wallStep_ += seconds; }

 private:
  ClockReading start_;
  double elapsed_ = 0;
  double wallStep_ = 0;
};

}  // namespace tangloom
