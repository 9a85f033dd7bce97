// SPDX-License-Identifier: MIT
#include "common/datetime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace tangloom {

namespace {

// Turns clock readings into text, shifts them by seconds and reads the system clock. AddSeconds
// splits the sum into whole days and a rest within the day, moves the date through a day number
// with DaysFromCivil and CivilFromDays, and rebuilds the time from the rest. The text methods
// format the fields as they stand, without checking their ranges.
std::string Format(const char* format, int a, int b, int c = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

// Days since 1970-01-01 in the proleptic Gregorian calendar, and back
// (H. Hinnant's civil calendar algorithms).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year is 1969, era 4 and doe 135080: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

}  // namespace

std::string ClockReading::DateText() const {
  return Format("%02d-%02d-%04d", month, day, year);
}

std::string ClockReading::ShortDateText() const {
  // The second remainder keeps a negative year's digits positive: -1 gives 99.
  return Format("%02d-%02d-%02d", month, day, ((year % 100) + 100) % 100);
}

std::string ClockReading::TimeText() const {
  return Format("%02d:%02d:%02d", hour, minute, second);
}

std::string ClockReading::HourMinuteText() const {
  return Format("%02d:%02d", hour, minute);
}

ClockReading AddSeconds(const ClockReading& r, double seconds) {
  // Beyond about a million years the calendar is of no use; keep the
  // arithmetic defined.
  constexpr double kLimit = 3.0e13;
  // NaN and both infinities count as no shift at all, not as the limit.
  if (!std::isfinite(seconds)) seconds = 0;
  if (seconds > kLimit) seconds = kLimit;
  if (seconds < -kLimit) seconds = -kLimit;

  double total = r.SecondsOfDay() + seconds;
  // Rounding down, not toward zero, makes steps back work: 5 - 10 = -5 gives day shift -1 and rest
  // 86395, which is 23:59:55.
  double dayShift = std::floor(total / 86400.0);
  double rest = total - dayShift * 86400.0;
  // A total just below zero, such as -1e-20, gives day shift -1 and a rest that rounds to 86400;
  // this turns it into midnight of the day it left.
  if (rest >= 86400.0) {  // rounding at the very end of a day
    rest -= 86400.0;
    dayShift += 1;
  }
  if (rest < 0) rest = 0;
  double whole = std::floor(rest);

  ClockReading next;
  int64_t days = DaysFromCivil(r.year, r.month, r.day) + static_cast<int64_t>(dayShift);
  CivilFromDays(days, &next.year, &next.month, &next.day);
  int64_t secs = static_cast<int64_t>(whole);
  next.hour = static_cast<int>(secs / 3600);
  next.minute = static_cast<int>(secs / 60 % 60);
  next.second = static_cast<int>(secs % 60);
  next.fraction = rest - whole;
  // Written as a negation so that a NaN would also end up as 0.
  if (!(next.fraction >= 0 && next.fraction < 1)) next.fraction = 0;
  return next;
}

ClockReading ReadSystemClock() {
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

}  // namespace tangloom
