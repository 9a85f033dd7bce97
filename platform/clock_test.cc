// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <limits>
#include <stdexcept>
#include <vector>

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
  double a = clock.Monotonic();
  EXPECT_LE(a, clock.Monotonic());
}

TEST(VirtualClock, MovesOnlyForwardWhenTold) {
  const ClockReading start = ClockReading::At(2024, 2, 28, 23, 59, 30);
  VirtualClock clock(start);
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

// A pump's wait that records what the clock did with it; its poll returns at
// once.
struct RecordedWait : PumpWait {
  bool ready = false;
  double wake = kNever;
  bool pollFinds = false;
  std::vector<int> polls;  // the time-outs asked for
  int blocks = 0;

  bool Ready() const override { return ready; }
  double Wake() const override { return wake; }
  bool Poll(int timeoutMs) override {
    polls.push_back(timeoutMs);
    return pollFinds;
  }
  void BeforeBlock() override { ++blocks; }
};

TEST(SystemClock, WaitIsOnePollUntilTheWakeTime) {
  SystemClock clock;
  RecordedWait ready;
  ready.ready = true;
  clock.Wait(ready);
  EXPECT_TRUE(ready.polls.empty());  // the buffered input is taken without a poll
  EXPECT_EQ(ready.blocks, 0);

  RecordedWait forever;
  clock.Wait(forever);
  EXPECT_EQ(forever.polls, std::vector<int>{-1});
  EXPECT_EQ(forever.blocks, 1);

  RecordedWait past;
  past.wake = clock.Monotonic() - 1;
  clock.Wait(past);
  EXPECT_EQ(past.polls, std::vector<int>{0});
  EXPECT_EQ(past.blocks, 0);  // it would not block: no painting

  RecordedWait later;
  later.wake = clock.Monotonic() + 1000;
  clock.Wait(later);
  ASSERT_EQ(later.polls.size(), 1u);
  EXPECT_LE(later.polls[0], 1000000);
  EXPECT_GT(later.polls[0], 990000);
  EXPECT_EQ(later.blocks, 1);
}

TEST(VirtualClock, WaitJumpsToTheWakeTimeOrTheNextInput) {
  VirtualClock clock(ClockReading::At(2024, 1, 1, 12, 0, 0));
  RecordedWait timer;
  timer.wake = 30;
  clock.Wait(timer);
  EXPECT_EQ(clock.Monotonic(), 30);
  EXPECT_EQ(timer.polls, std::vector<int>{0});  // a look at the descriptors first
  EXPECT_EQ(timer.blocks, 1);

  RecordedWait input;  // a source's deadline (a scripted key) before the rest
  input.wake = 45;
  clock.Wait(input);
  EXPECT_EQ(clock.Monotonic(), 45);

  RecordedWait readable;
  readable.wake = 60;
  readable.pollFinds = true;
  clock.Wait(readable);
  RecordedWait ready;
  ready.wake = 60;
  ready.ready = true;
  clock.Wait(ready);
  RecordedWait due;
  due.wake = 10;  // already past: no jump, no painting
  clock.Wait(due);
  EXPECT_EQ(clock.Monotonic(), 45);
  EXPECT_EQ(readable.blocks + ready.blocks + due.blocks, 0);

  RecordedWait nothing;
  EXPECT_THROW(clock.Wait(nothing), std::logic_error);
}

// The wall clock and the steady timeline part when the wall clock is set:
// back an hour at the end of daylight saving, forward by hand.
TEST(VirtualClock, WallStepsLeaveTheSteadyTimelineAlone) {
  VirtualClock clock(ClockReading::At(2026, 11, 1, 1, 59, 30));
  clock.Advance(40);
  clock.StepWall(-3600);
  EXPECT_EQ(clock.Now().TimeText(), "01:00:10");
  EXPECT_DOUBLE_EQ(clock.Monotonic(), 40);
  clock.StepWall(300);
  clock.Advance(5);
  EXPECT_EQ(clock.Now().TimeText(), "01:05:15");
  EXPECT_DOUBLE_EQ(clock.Monotonic(), 45);
}

TEST(SystemClock, TheWallClockCanBeGiven) {
  SystemClock clock([] { return ClockReading::At(2026, 11, 1, 1, 30, 0); });
  EXPECT_EQ(clock.Now().DateText(), "11-01-2026");
  EXPECT_EQ(clock.Now().TimeText(), "01:30:00");
}

}  // namespace
}  // namespace tangloom
