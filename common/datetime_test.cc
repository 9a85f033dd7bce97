// SPDX-License-Identifier: MIT
#include "common/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tangloom {
namespace {

// Checks the text forms of a clock reading and the arithmetic of AddSeconds with fixed dates, so
// no result depends on the system clock or the time zone. The boundary table compares date and
// time as text, which leaves out the fraction; the tests after it cover the fraction and shifts
// that are not finite.
ClockReading At(int y, int mo, int d, int h, int mi, int s, double f = 0) {
  return ClockReading::At(y, mo, d, h, mi, s, f);
}

TEST(ClockReading, Texts) {
  ClockReading r = At(2024, 3, 7, 9, 5, 4, 0.25);
  EXPECT_EQ(r.DateText(), "03-07-2024");
  EXPECT_EQ(r.ShortDateText(), "03-07-24");
  EXPECT_EQ(r.TimeText(), "09:05:04");
  EXPECT_EQ(r.HourMinuteText(), "09:05");
  EXPECT_DOUBLE_EQ(r.SecondsOfDay(), 9 * 3600 + 5 * 60 + 4.25);
  // 9 * 60 + 5 = 545; the seconds are dropped.
  EXPECT_EQ(r.MinuteOfDay(), 545);
  EXPECT_EQ(At(1990, 1, 1, 0, 0, 0).DateText(), "01-01-1990");
  // The year 2000 has remainder 0 and must still fill two digits.
  EXPECT_EQ(At(2000, 12, 31, 23, 59, 59).ShortDateText(), "12-31-00");
  EXPECT_EQ(At(2000, 12, 31, 23, 59, 59).TimeText(), "23:59:59");
}

TEST(AddSeconds, AcrossBoundaries) {
  const struct {
    ClockReading from;
    double seconds;
    const char* date;
    const char* time;
  } cases[] = {
      {At(2024, 3, 7, 9, 5, 4), 0, "03-07-2024", "09:05:04"},
      {At(2024, 3, 7, 9, 5, 4), 60, "03-07-2024", "09:06:04"},
      {At(2024, 3, 7, 23, 59, 50), 15, "03-08-2024", "00:00:05"},    // midnight
      {At(2024, 1, 31, 23, 0, 0), 3600, "02-01-2024", "00:00:00"},   // month end
      {At(2024, 2, 28, 12, 0, 0), 86400, "02-29-2024", "12:00:00"},  // leap day
      {At(2023, 2, 28, 12, 0, 0), 86400, "03-01-2023", "12:00:00"},  // no leap day
      {At(1900, 2, 28, 0, 0, 0), 86400, "03-01-1900", "00:00:00"},   // century
      {At(2000, 2, 28, 0, 0, 0), 86400, "02-29-2000", "00:00:00"},   // 400 years
      {At(2024, 12, 31, 23, 59, 59), 1, "01-01-2025", "00:00:00"},   // year end
      {At(2025, 1, 1, 0, 0, 5), -10, "12-31-2024", "23:59:55"},      // backwards
      {At(2024, 3, 1, 0, 0, 0), -86400, "02-29-2024", "00:00:00"},
      {At(2024, 3, 7, 12, 0, 0), 40 * 86400.0, "04-16-2024", "12:00:00"},
  };
  // The rows for 1900 and 2000 differ only in the century rule: 1900 is not divisible by 400 and
  // has no February 29, 2000 has one.
  for (const auto& c : cases) {
    ClockReading r = AddSeconds(c.from, c.seconds);
    EXPECT_EQ(r.DateText(), c.date)
        << c.from.DateText() << " " << c.from.TimeText() << " + " << c.seconds;
    EXPECT_EQ(r.TimeText(), c.time);
  }
}

TEST(AddSeconds, KeepsFraction) {
  // 59.75 + 0.5 seconds passes midnight by 0.25, so the day, the time and the fraction must all
  // carry together.
  ClockReading r = AddSeconds(At(2024, 3, 7, 23, 59, 59, 0.75), 0.5);
  EXPECT_EQ(r.DateText(), "03-08-2024");
  EXPECT_EQ(r.TimeText(), "00:00:00");
  EXPECT_NEAR(r.fraction, 0.25, 1e-9);
  EXPECT_NEAR(AddSeconds(At(2024, 3, 7, 0, 0, 0), 1.5).SecondsOfDay(), 1.5, 1e-9);
}

TEST(AddSeconds, NonFiniteDoesNotCrash) {
  ClockReading from = At(2024, 3, 7, 1, 2, 3);
  // A shift that is no number counts as zero, so the time stays the same.
  EXPECT_EQ(AddSeconds(from, std::nan("")).TimeText(), "01:02:03");
  ClockReading far = AddSeconds(from, std::numeric_limits<double>::infinity());
  // Only the range of the fraction is required here, not the date that an infinite shift leads to.
  EXPECT_GE(far.fraction, 0);
  EXPECT_LT(far.fraction, 1);
}

}  // namespace
}  // namespace tangloom
