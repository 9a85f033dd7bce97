// SPDX-License-Identifier: MIT
#include "platform/pump.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_end.h"
#include "platform/testing/fakes.h"
#include "testing/child.h"

namespace tangloom {
namespace {

using testing::FakeConsole;
using testing::Trigger;

ClockReading Start() {
  return ClockReading::At(2026, 12, 31, 23, 59, 50);
}

class VirtualPump : public ::testing::Test {
 protected:
  VirtualClock clock{Start()};
  FakeConsole keys{clock};
  EventPump pump{clock};

  void SetUp() override { pump.AddSource(&keys); }

  // The door's timed wait: until the deadline or a key.
  void WaitFor(double seconds) {
    double deadline = clock.Monotonic() + seconds;
    while (clock.Monotonic() < deadline && !keys.HasInput()) pump.Wait(deadline);
  }
};

TEST_F(VirtualPump, TimedWaitJumpsToItsDeadlineAcrossMidnight) {
  WaitFor(25);
  EXPECT_EQ(clock.Monotonic(), 25);
  EXPECT_EQ(clock.Now().DateText(), "01-01-2027");
  EXPECT_EQ(clock.Now().TimeText(), "00:00:15");
}

TEST_F(VirtualPump, KeyEndsTimedWaitEarly) {
  keys.Press(Trigger::At(3.5), Key::Char('y'));
  WaitFor(25);
  EXPECT_EQ(clock.Monotonic(), 3.5);
  EXPECT_EQ(keys.ReadKey(), Key::Char('y'));
}

TEST_F(VirtualPump, WaitReturnsAtOnceWhenInputWaits) {
  keys.Press(Trigger::At(0), Key{KeyCode::kF5, 0});
  int blocks = 0;
  pump.SetBeforeBlock([&] { ++blocks; });
  pump.Wait(kNever);
  EXPECT_EQ(clock.Monotonic(), 0);
  EXPECT_EQ(blocks, 0);
  keys.ReadKey();
  pump.Wait(2);
  EXPECT_EQ(blocks, 1);  // painted before it would block
}

TEST_F(VirtualPump, WaitingForNothingFailsInsteadOfHanging) {
  EXPECT_THROW(pump.Wait(kNever), std::logic_error);
}

TEST_F(VirtualPump, PeriodicAndOneShotTimers) {
  std::vector<double> ticks, shots;
  TimerId tick = pump.AddTimer(30, true, [&] { ticks.push_back(clock.Monotonic()); });
  TimerId shot = pump.AddTimer(45, false, [&] { shots.push_back(clock.Monotonic()); });
  WaitFor(100);
  EXPECT_EQ(ticks, (std::vector<double>{30, 60, 90}));
  EXPECT_EQ(shots, (std::vector<double>{45}));
  EXPECT_TRUE(pump.TimerArmed(tick));
  EXPECT_FALSE(pump.TimerArmed(shot));
  pump.CancelTimer(tick);
  EXPECT_FALSE(pump.TimerArmed(tick));
  WaitFor(100);
  EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(VirtualPump, MissedPeriodsAreSkippedNotBurst) {
  std::vector<double> ticks;
  pump.AddTimer(30, true, [&] { ticks.push_back(clock.Monotonic()); });
  pump.AddTimer(29, false, [&] { clock.Advance(65); });  // busy until 94
  WaitFor(130);
  EXPECT_EQ(ticks, (std::vector<double>{94, 120}));
}

TEST_F(VirtualPump, ThrowingTimerLeavesPumpUsable) {
  int runs = 0;
  pump.AddTimer(10, true, [&] {
    ++runs;
    throw ProgramEnd{3};
  });
  try {
    WaitFor(15);
    FAIL() << "the timer's end of program did not come through";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 3);
  }
  EXPECT_EQ(clock.Monotonic(), 10);
  EXPECT_THROW(WaitFor(15), ProgramEnd);  // armed again, not stuck as running
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(clock.Monotonic(), 20);
}

TEST_F(VirtualPump, TimerMayWaitInsideItselfWithoutRunningAgain) {
  std::vector<double> ticks;
  std::vector<double> other;
  pump.AddTimer(1, true, [&] {
    ticks.push_back(clock.Monotonic());
    if (ticks.size() == 1) WaitFor(5);  // a chat inside the tick
  });
  pump.AddTimer(3, false, [&] { other.push_back(clock.Monotonic()); });
  WaitFor(8);
  EXPECT_EQ(other, (std::vector<double>{3}));
  // Not re-entered during its own nested wait (1..6); afterwards once for
  // the missed periods, then on schedule.
  EXPECT_EQ(ticks, (std::vector<double>{1, 6, 7, 8}));
}

TEST_F(VirtualPump, TimerAddedAndCancelledFromCallbacks) {
  std::vector<int> order;
  TimerId later = pump.AddTimer(5, false, [&] { order.push_back(5); });
  pump.AddTimer(2, false, [&] {
    order.push_back(2);
    pump.CancelTimer(later);
    pump.AddTimer(1, false, [&] { order.push_back(3); });
  });
  WaitFor(10);
  EXPECT_EQ(order, (std::vector<int>{2, 3}));
}

class HangupSignal : public VirtualPump, public ::testing::WithParamInterface<int> {};

TEST_P(HangupSignal, ReachesHandlerBetweenSteps) {
  int hangups = 0;
  pump.SetHangupHandler([&] { ++hangups; });
  raise(GetParam());
  EXPECT_EQ(hangups, 0);  // not from inside the signal
  pump.Wait(kNever);      // ready at once: nothing else to wait for
  EXPECT_EQ(hangups, 1);
  EXPECT_EQ(clock.Monotonic(), 0);
  WaitFor(5);
  EXPECT_EQ(hangups, 1);
}

INSTANTIATE_TEST_SUITE_P(HupAndTerm, HangupSignal, ::testing::Values(SIGHUP, SIGTERM));

TEST_F(VirtualPump, HangupHandlerMayEndProgram) {
  pump.SetHangupHandler([] { throw ProgramEnd{0}; });
  raise(SIGHUP);
  EXPECT_THROW(WaitFor(5), ProgramEnd);
  WaitFor(5);  // taken once
  EXPECT_EQ(clock.Monotonic(), 5);
}

TEST_F(VirtualPump, HangupDuringItsOwnHandlerWaitsItsTurn) {
  int hangups = 0;
  pump.SetHangupHandler([&] {
    if (++hangups == 1) {
      raise(SIGTERM);  // the BBS insists while the first is handled
      WaitFor(3);      // the handler's own wait still runs its course
    }
  });
  raise(SIGHUP);
  pump.Wait(kNever);
  EXPECT_EQ(hangups, 1);
  EXPECT_EQ(clock.Monotonic(), 3);
  pump.Wait(kNever);
  EXPECT_EQ(hangups, 2);
}

// A socket whose far end reads nothing, filled up.
struct FullSocket {
  FullSocket() {
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends);
    const std::string block(4096, 'x');
    while (write(ends[0], block.data(), block.size()) > 0) {
    }
  }
  ~FullSocket() {
    close(ends[0]);
    close(ends[1]);
  }
  int ends[2] = {-1, -1};
};

// Output that waits for room: its descriptor in the step's poll, its
// deadline ending a wait; a wait for room alone runs no timer or handler.
class PendingOutput : public EventSource {
 public:
  explicit PendingOutput(int fd) : fd_(fd) {}
  bool HasInput() const override { return false; }
  int WriteFd() const override { return pending ? fd_ : -1; }
  void OnWritable() override {
    if (write(fd_, "x", 1) == 1) pending = false;
  }
  double Deadline() const override { return pending ? stallAt : kNever; }
  void OnDeadline(double now) override { lostAt = now; }
  bool pending = true;
  double stallAt = 50;
  double lostAt = -1;

 private:
  int fd_;
};

TEST_F(VirtualPump, OutputWaitsInThePollAndAWaitForRoomRunsNothing) {
  FullSocket line;
  PendingOutput out(line.ends[0]);
  pump.AddSource(&out);
  int ticks = 0, hangups = 0;
  pump.AddTimer(30, true, [&] { ++ticks; });
  pump.SetHangupHandler([&] { ++hangups; });
  while (clock.Monotonic() < 100 && out.lostAt < 0) pump.Wait(100);
  EXPECT_EQ(out.lostAt, 50);  // the stall ended the wait at its time
  EXPECT_EQ(ticks, 1);

  // A wait for room alone: the tick falls due but does not run, a hang-up
  // ends it at once and is left for the next step.
  out.stallAt = 1000;
  pump.Wait(70, WaitFor::kOutput);
  EXPECT_EQ(clock.Monotonic(), 70);
  EXPECT_EQ(ticks, 1);
  raise(SIGHUP);
  pump.Wait(500, WaitFor::kOutput);
  EXPECT_EQ(clock.Monotonic(), 70);
  EXPECT_TRUE(pump.HangupSeen());
  EXPECT_EQ(hangups, 0);
  pump.Wait(clock.Monotonic());
  EXPECT_EQ(hangups, 1);
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(pump.HangupSeen());

  // Room made: the next poll sends, without moving the clock.
  char drain[65536];
  while (read(line.ends[1], drain, sizeof drain) > 0) {
  }
  pump.Wait(80, WaitFor::kOutput);
  EXPECT_FALSE(out.pending);
  EXPECT_EQ(clock.Monotonic(), 70);
}

TEST_F(VirtualPump, SigpipeAndSigintIgnored) {
  pump.SetHangupHandler([] {});
  raise(SIGPIPE);
  raise(SIGINT);
  WaitFor(1);
  EXPECT_EQ(clock.Monotonic(), 1);
}

// A pipe as a real input source.
class PipeSource : public EventSource {
 public:
  PipeSource() {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe");
  }
  ~PipeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void Put(char c) { ASSERT_EQ(write(fds_[1], &c, 1), 1); }
  int WaitFd() const override { return fds_[0]; }
  void OnReadable() override {
    char c;
    if (read(fds_[0], &c, 1) == 1) got_ += c;
  }
  bool HasInput() const override { return !got_.empty(); }
  std::string got_;

 private:
  int fds_[2];
};

TEST(RealPump, ReadableDescriptorEndsWait) {
  SystemClock clock;
  EventPump pump(clock);
  PipeSource source;
  pump.AddSource(&source);
  source.Put('k');
  pump.Wait(clock.Monotonic() + 5);
  EXPECT_EQ(source.got_, "k");
}

TEST(RealPump, TimerEndsBlockingWait) {
  SystemClock clock;
  EventPump pump(clock);
  PipeSource idle;
  pump.AddSource(&idle);
  bool fired = false;
  pump.AddTimer(0.005, false, [&] { fired = true; });
  double giveUp = clock.Monotonic() + 5;
  while (!fired && clock.Monotonic() < giveUp) pump.Wait(giveUp);
  EXPECT_TRUE(fired);
  EXPECT_LT(clock.Monotonic(), giveUp);
}

// Every deadline holds: one nearer than the tick, a later one, one nearer
// again. No wait ends before its deadline is reached, none long after.
TEST(RealPump, DeadlinesHold) {
  SystemClock clock;
  EventPump pump(clock);
  PipeSource idle;
  pump.AddSource(&idle);
  int ticks = 0;
  pump.AddTimer(30, true, [&] { ++ticks; });
  for (double after : {0.03, 0.06, 0.01, 0.02}) {
    SCOPED_TRACE(after);
    const double deadline = clock.Monotonic() + after;
    int waits = 0;
    while (clock.Monotonic() < deadline && waits < 1000) {
      pump.Wait(deadline);
      ++waits;
    }
    EXPECT_GE(clock.Monotonic(), deadline);
    EXPECT_LT(clock.Monotonic(), deadline + 1);
    EXPECT_LE(waits, 3);  // woken by the time-out, not by polling again and again
  }
  double firedAt = -1;
  const double due = clock.Monotonic() + 0.02;
  pump.AddTimer(0.02, false, [&] { firedAt = clock.Monotonic(); });
  const double giveUp = clock.Monotonic() + 5;
  while (firedAt < 0 && clock.Monotonic() < giveUp) pump.Wait(giveUp);
  EXPECT_GE(firedAt, due);
  EXPECT_LT(firedAt, due + 1);
  EXPECT_EQ(ticks, 0);
}

TEST(RealPump, SignalWakesBlockedWait) {
  SystemClock clock;
  EventPump pump(clock);
  int hangups = 0;
  pump.SetHangupHandler([&] { ++hangups; });
  // The signal may land on either thread; either way it ends the poll.
  std::thread bbs([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(getpid(), SIGHUP);
  });
  pump.Wait(kNever);
  bbs.join();
  EXPECT_EQ(hangups, 1);
}

// A caller who never stops typing keeps the line ready at every poll: the
// hang-up must still come through at the next step.
TEST(RealPump, HangupReachesAPumpWhoseLineIsNeverQuiet) {
  class Flood : public EventSource {
   public:
    Flood() {
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends_) != 0) {
        throw std::runtime_error("socketpair");
      }
      const std::string keys(4096, 'k');
      while (write(ends_[1], keys.data(), keys.size()) > 0) {
      }
    }
    ~Flood() override {
      close(ends_[0]);
      close(ends_[1]);
    }
    int WaitFd() const override { return ends_[0]; }
    void OnReadable() override {
      char key;
      if (read(ends_[0], &key, 1) == 1) ++taken;
    }
    bool HasInput() const override { return false; }  // each key used at once
    int taken = 0;

   private:
    int ends_[2];
  };
  SystemClock clock;
  EventPump pump(clock);
  Flood line;
  pump.AddSource(&line);
  int hangups = 0;
  pump.SetHangupHandler([&] { ++hangups; });
  pump.Wait(clock.Monotonic() + 5);  // a first key: the line is ready
  ASSERT_EQ(line.taken, 1);
  raise(SIGTERM);
  while (hangups == 0 && line.taken < 1000) pump.Wait(clock.Monotonic() + 5);
  EXPECT_EQ(hangups, 1);
  EXPECT_LE(line.taken, 3);
}

// A BBS that starts the door with the pump's signals blocked: deadlines and
// hang-ups still reach it (in a child, so the test's own mask stays).
TEST(RealPump, SignalsBlockedByTheParentStillArrive) {
  testing::Child child = testing::Child::Fork([] {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGTERM}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    SystemClock clock;
    EventPump pump(clock);
    PipeSource idle;
    pump.AddSource(&idle);
    int hangups = 0;
    pump.SetHangupHandler([&] { ++hangups; });
    pump.AddTimer(30, true, [] {});  // a timer far off first
    const double deadline = clock.Monotonic() + 0.02;
    for (int waits = 0; clock.Monotonic() < deadline && waits < 3; ++waits) pump.Wait(deadline);
    if (clock.Monotonic() < deadline) return 1;
    kill(getpid(), SIGTERM);
    pump.Wait(clock.Monotonic() + 5);
    return hangups == 1 ? 0 : 2;
  });
  EXPECT_EQ(child.Wait(10), std::optional<int>(0));
}

}  // namespace
}  // namespace tangloom
