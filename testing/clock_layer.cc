// SPDX-License-Identifier: MIT
// The tests' clock, loaded with LD_PRELOAD into the real programs, so that a
// test chooses the day a program lives in and how fast its time goes:
//
//   TANGLOOM_WALL_START   the wall clock, seconds since the epoch, at the
//                         start of the program's time (else the real one)
//   TANGLOOM_CLOCK_SPEED  how many seconds pass for each real one (default 1)
//   TANGLOOM_CLOCK_BASE   the real CLOCK_MONOTONIC seconds at which the
//                         program's time starts (the test's reading when it
//                         starts the program, so that it can follow the
//                         program's clock); else the program's own start
//   TANGLOOM_WALL_STEP    SECONDS:PATH  once PATH exists, the wall clock reads
//                         SECONDS later (negative: earlier), as when NTP or a
//                         sysop sets the clock while the steady clock runs on
//   TANGLOOM_SKIP_SLEEPS  when set, a sleep returns at once, and so does a
//                         poll with a time limit that finds nothing ready;
//                         the clocks move on by the time asked for (a wait of
//                         30 seconds in a few milliseconds)
//
// The monotonic clocks and the wall clock move together: both run `speed`
// times as fast as the real one, plus the skipped sleeps. A poll, ppoll or
// epoll_wait waits its time-out divided by the speed.
#include <dlfcn.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

using ClockGettimeFn = int (*)(clockid_t, timespec*);
using PollFn = int (*)(pollfd*, nfds_t, int);
using PpollFn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
using EpollWaitFn = int (*)(int, epoll_event*, int, int);
using NanosleepFn = int (*)(const timespec*, timespec*);
using ClockNanosleepFn = int (*)(clockid_t, int, const timespec*, timespec*);

double Seconds(const timespec& ts) {
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

timespec Timespec(double seconds) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(std::floor(seconds));
  ts.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
  return ts;
}

struct Layer {
  ClockGettimeFn realClockGettime = Next<ClockGettimeFn>("clock_gettime");
  bool on = false;
  double speed = 1;
  double base = 0;       // real monotonic seconds at the start of the program's time
  double wallStart = 0;  // the program's wall clock at `base`
  double step = 0;
  const char* stepPath = nullptr;
  bool skipping = false;
  double skipped = 0;  // seconds the skipped sleeps added

  Layer() {
    if (realClockGettime == nullptr) return;
    timespec mono{}, wall{};
    realClockGettime(CLOCK_MONOTONIC, &mono);
    realClockGettime(CLOCK_REALTIME, &wall);
    const char* speedText = std::getenv("TANGLOOM_CLOCK_SPEED");
    const char* baseText = std::getenv("TANGLOOM_CLOCK_BASE");
    const char* wallText = std::getenv("TANGLOOM_WALL_START");
    const char* stepText = std::getenv("TANGLOOM_WALL_STEP");
    skipping = std::getenv("TANGLOOM_SKIP_SLEEPS") != nullptr;
    if (speedText != nullptr && std::atof(speedText) > 0) speed = std::atof(speedText);
    base = baseText != nullptr ? std::atof(baseText) : Seconds(mono);
    // The real wall clock now, put back to what it read at the base.
    wallStart = wallText != nullptr && *wallText != '\0' ? std::strtod(wallText, nullptr)
                                                         : Seconds(wall) - (Seconds(mono) - base);
    if (stepText != nullptr) {
      char* rest = nullptr;
      step = std::strtod(stepText, &rest);
      if (rest != nullptr && *rest == ':') stepPath = rest + 1;
    }
    on = speedText != nullptr || wallText != nullptr || stepPath != nullptr || skipping;
  }

  // Seconds of the program's time since the base.
  double Passed() const {
    timespec mono{};
    realClockGettime(CLOCK_MONOTONIC, &mono);
    return (Seconds(mono) - base) * speed + skipped;
  }
  double Monotonic() const { return base + Passed(); }
  double Wall() const {
    double wall = wallStart + Passed();
    struct stat st;
    if (stepPath != nullptr && stat(stepPath, &st) == 0) wall += step;
    return wall;
  }
  // Real seconds for `seconds` of the program's time.
  double Real(double seconds) const { return seconds / speed; }
};

Layer& TheLayer() {
  static Layer layer;
  return layer;
}

bool IsMonotonic(clockid_t id) {
  return id == CLOCK_MONOTONIC || id == CLOCK_MONOTONIC_COARSE || id == CLOCK_MONOTONIC_RAW ||
         id == CLOCK_BOOTTIME;
}

bool IsWall(clockid_t id) {
  return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

// A poll's time limit in the program's milliseconds (-1: none) made real, or
// skipped: `real` polls with a limit in real milliseconds.
template <typename Poll>
int LayeredPoll(int timeoutMs, Poll real) {
  Layer& layer = TheLayer();
  if (!layer.on || timeoutMs <= 0) return real(timeoutMs);
  if (layer.skipping) {
    const int ready = real(0);
    if (ready == 0) layer.skipped += timeoutMs / 1000.0;
    return ready;
  }
  return real(static_cast<int>(std::ceil(layer.Real(timeoutMs))));
}

// A relative sleep skipped or made real: `real` sleeps for a real time.
template <typename Sleep>
int LayeredSleep(const timespec& request, Sleep real) {
  Layer& layer = TheLayer();
  if (layer.skipping) {
    layer.skipped += Seconds(request);
    return 0;
  }
  const timespec shorter = Timespec(layer.Real(Seconds(request)));
  return real(&shorter);
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t id, timespec* ts) {
  Layer& layer = TheLayer();
  if (layer.realClockGettime == nullptr) return -1;
  if (!layer.on || (!IsMonotonic(id) && !IsWall(id))) return layer.realClockGettime(id, ts);
  *ts = Timespec(IsWall(id) ? layer.Wall() : layer.Monotonic());
  return 0;
}

int gettimeofday(timeval* tv, void*) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tv->tv_sec = ts.tv_sec;
  tv->tv_usec = ts.tv_nsec / 1000;
  return 0;
}

time_t time(time_t* out) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (out != nullptr) *out = ts.tv_sec;
  return ts.tv_sec;
}

int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  static PollFn real = Next<PollFn>("poll");
  return LayeredPoll(timeoutMs, [&](int ms) { return real(fds, count, ms); });
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  static PpollFn real = Next<PpollFn>("ppoll");
  if (!TheLayer().on) return real(fds, count, timeout, mask);
  const double seconds = timeout == nullptr ? -1 : Seconds(*timeout);
  const int ms = seconds < 0     ? -1
                 : seconds > 2e6 ? 2000000000
                                 : static_cast<int>(std::ceil(seconds * 1000));
  return LayeredPoll(ms, [&](int left) {
    const timespec limit{left / 1000, static_cast<long>(left % 1000) * 1000000L};
    return real(fds, count, left < 0 ? nullptr : &limit, mask);
  });
}

int epoll_wait(int epfd, epoll_event* events, int most, int timeoutMs) {
  static EpollWaitFn real = Next<EpollWaitFn>("epoll_wait");
  return LayeredPoll(timeoutMs, [&](int ms) { return real(epfd, events, most, ms); });
}

int nanosleep(const timespec* request, timespec* remaining) {
  static NanosleepFn real = Next<NanosleepFn>("nanosleep");
  if (!TheLayer().on || request == nullptr) return real(request, remaining);
  return LayeredSleep(*request, [&](const timespec* left) { return real(left, remaining); });
}

int clock_nanosleep(clockid_t id, int flags, const timespec* request, timespec* remaining) {
  static ClockNanosleepFn real = Next<ClockNanosleepFn>("clock_nanosleep");
  if (!TheLayer().on || request == nullptr || (flags & TIMER_ABSTIME) != 0) {
    return real(id, flags, request, remaining);
  }
  return LayeredSleep(*request,
                      [&](const timespec* left) { return real(id, flags, left, remaining); });
}

}  // extern "C"
