// SPDX-License-Identifier: MIT
// One reading of the clock in the forms the programs use.
#pragma once

#include <string>

namespace tangloom {

/// A clock reading in local time. Date and time come from one reading, so they
/// agree at midnight.
struct ClockReading {
  /// The reading at a given date and time.
  static ClockReading At(int year, int month, int day, int hour, int minute, int second,
                         double fraction = 0) {
    return {year, month, day, hour, minute, second, fraction};
  }

  int year = 1990;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  double fraction = 0;  // of the current second, [0, 1)

  /// "MM-DD-YYYY".
  std::string DateText() const;
  /// "MM-DD-YY".
  std::string ShortDateText() const;
  /// "HH:MM:SS".
  std::string TimeText() const;
  /// "HH:MM".
  std::string HourMinuteText() const;
  /// Seconds after midnight with the fraction.
  double SecondsOfDay() const { return hour * 3600.0 + minute * 60.0 + second + fraction; }
  /// Minute of the day, 0-1439.
  int MinuteOfDay() const { return hour * 60 + minute; }
};

/// The system clock now, in local time, the fraction of the second from the
/// same reading.
ClockReading ReadSystemClock();

/// The reading `seconds` later (may cross midnight and month ends).
ClockReading AddSeconds(const ClockReading& r, double seconds);

}  // namespace tangloom
