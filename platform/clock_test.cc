#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <limits>
#include <stdexcept>

namespace tangloom {
namespace {

TEST(SystemClock, ReadsLocalTime) {
  SystemClock clock;
  time_t before = time(nullptr);
  ClockReading r = clock.Now();
  tm local{};
  localtime_r(&before, &local);
  EXPECT_EQ(r.year, local.tm_year + 1900);
  EXPECT_EQ(r.month, local.tm_mon + 1);
  EXPECT_EQ(r.day, local.tm_mday);
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  // Within a second or two, or just across midnight.
  double apart = r.SecondsOfDay() - seconds;
  EXPECT_TRUE((apart >= 0 && apart < 2) || apart < -86000) << apart;
  EXPECT_GE(r.fraction, 0);
  EXPECT_LT(r.fraction, 1);
  EXPECT_FALSE(clock.IsVirtual());
  double a = clock.Monotonic();
  EXPECT_LE(a, clock.Monotonic());
}

TEST(VirtualClock, MovesOnlyForwardWhenTold) {
  const ClockReading start = ClockReading::At(2024, 2, 28, 23, 59, 30);
  VirtualClock clock(start);
  EXPECT_TRUE(clock.IsVirtual());
  EXPECT_EQ(clock.Monotonic(), 0);
  EXPECT_EQ(clock.Now().TimeText(), "23:59:30");
  clock.Advance(30.25);
  EXPECT_EQ(clock.Now().DateText(), "02-29-2024");
  EXPECT_EQ(clock.Now().TimeText(), "00:00:00");
  EXPECT_DOUBLE_EQ(clock.Now().fraction, 0.25);
  clock.AdvanceTo(10);  // never backwards
  EXPECT_EQ(clock.Monotonic(), 30.25);
  clock.AdvanceTo(86400 + 30);
  EXPECT_EQ(clock.Now().DateText(), "03-01-2024");
  EXPECT_THROW(clock.AdvanceTo(std::numeric_limits<double>::infinity()), std::logic_error);
}

}  // namespace
}  // namespace tangloom
