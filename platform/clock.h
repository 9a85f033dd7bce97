// The one clock of each program.
#pragma once

#include "common/datetime.h"

namespace tangloom {

class Clock {
 public:
  virtual ~Clock() = default;
  /// Local date and time from one reading.
  virtual ClockReading Now() const = 0;
  /// Seconds on a steady timeline, for deadlines.
  virtual double Monotonic() const = 0;
  /// True for the test clock, which moves only when the event pump waits.
  virtual bool IsVirtual() const { return false; }
};

class SystemClock : public Clock {
 public:
  ClockReading Now() const override;
  double Monotonic() const override;
};

/// Starts at a given date and time and advances only when told to: the event
/// pump jumps it to the next deadline or the next scripted input.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(const ClockReading& start);
  ClockReading Now() const override;
  double Monotonic() const override { return elapsed_; }
  bool IsVirtual() const override { return true; }
  void Advance(double seconds);
  /// Moves to the given Monotonic() value; never backwards.
  void AdvanceTo(double monotonic);

 private:
  ClockReading start_;
  double elapsed_ = 0;
};

}  // namespace tangloom
