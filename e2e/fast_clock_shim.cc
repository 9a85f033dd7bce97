// A fast clock for the built programs, loaded with LD_PRELOAD, so that a test
// sees minutes of a call pass in seconds without the programs knowing:
//
//   TANGLOOM_CLOCK_SPEED  how many seconds pass for each real one (e.g. 20)
//   TANGLOOM_CLOCK_BASE   the real CLOCK_MONOTONIC seconds at which the fast
//                         clock starts (the test's reading when it starts
//                         the program), so that the test can follow it
//   TANGLOOM_CLOCK_START  the wall clock at that moment, seconds since the
//                         epoch (else the real one)
//
// CLOCK_MONOTONIC and CLOCK_REALTIME run fast from the base on; a poll(),
// ppoll() or epoll_wait() waits its time-out divided by the speed, and a timer set for an absolute
// time (the pump's wake-up alarm) rings when the fast clock reaches it.
#include <dlfcn.h>
#include <poll.h>
#include <sys/epoll.h>
#include <time.h>

#include <cmath>
#include <cstdlib>

namespace {

struct FastClock {
  double speed = 1;
  double base = 0;       // real monotonic seconds
  double wallStart = 0;  // wall-clock seconds at `base`
  bool on = false;
  int (*realClockGettime)(clockid_t, timespec*) = nullptr;
  int (*realPoll)(pollfd*, nfds_t, int) = nullptr;
  int (*realPpoll)(pollfd*, nfds_t, const timespec*, const sigset_t*) = nullptr;
  int (*realTimerSettime)(timer_t, int, const itimerspec*, itimerspec*) = nullptr;
};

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

FastClock& Clock() {
  static FastClock clock = [] {
    FastClock c;
    c.realClockGettime =
        reinterpret_cast<int (*)(clockid_t, timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
    c.realPoll = reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(dlsym(RTLD_NEXT, "poll"));
    c.realPpoll = reinterpret_cast<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>(
        dlsym(RTLD_NEXT, "ppoll"));
    c.realTimerSettime = reinterpret_cast<int (*)(timer_t, int, const itimerspec*, itimerspec*)>(
        dlsym(RTLD_NEXT, "timer_settime"));
    const char* speed = std::getenv("TANGLOOM_CLOCK_SPEED");
    const char* base = std::getenv("TANGLOOM_CLOCK_BASE");
    if (speed == nullptr || base == nullptr || c.realClockGettime == nullptr) return c;
    c.speed = std::atof(speed);
    c.base = std::atof(base);
    timespec now{}, wall{};
    c.realClockGettime(CLOCK_MONOTONIC, &now);
    c.realClockGettime(CLOCK_REALTIME, &wall);
    const char* start = std::getenv("TANGLOOM_CLOCK_START");
    // The wall clock read now, put back to what it read at the base.
    c.wallStart = start != nullptr ? std::atof(start) : Seconds(wall) - (Seconds(now) - c.base);
    c.on = c.speed > 0;
    return c;
  }();
  return clock;
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* ts) {
  FastClock& c = Clock();
  if (c.realClockGettime == nullptr) return -1;
  if (!c.on || (id != CLOCK_MONOTONIC && id != CLOCK_REALTIME)) return c.realClockGettime(id, ts);
  timespec now{};
  const int result = c.realClockGettime(CLOCK_MONOTONIC, &now);
  if (result != 0) return result;
  const double passed = (Seconds(now) - c.base) * c.speed;
  *ts = Timespec(id == CLOCK_MONOTONIC ? c.base + passed : c.wallStart + passed);
  return 0;
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  FastClock& c = Clock();
  if (c.on && timeoutMs > 0) timeoutMs = static_cast<int>(std::ceil(timeoutMs / c.speed));
  return c.realPoll(fds, count, timeoutMs);
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  FastClock& c = Clock();
  if (!c.on || timeout == nullptr) return c.realPpoll(fds, count, timeout, mask);
  const timespec shorter = Timespec(Seconds(*timeout) / c.speed);
  return c.realPpoll(fds, count, &shorter, mask);
}

extern "C" int epoll_wait(int epfd, epoll_event* events, int most, int timeoutMs) {
  using Fn = int (*)(int, epoll_event*, int, int);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "epoll_wait"));
  FastClock& c = Clock();
  if (c.on && timeoutMs > 0) timeoutMs = static_cast<int>(std::ceil(timeoutMs / c.speed));
  return real(epfd, events, most, timeoutMs);
}

extern "C" int timer_settime(timer_t timer, int flags, const itimerspec* value, itimerspec* old) {
  FastClock& c = Clock();
  if (c.realTimerSettime == nullptr) return -1;
  if (!c.on || value == nullptr || (flags & TIMER_ABSTIME) == 0 ||
      (value->it_value.tv_sec == 0 && value->it_value.tv_nsec == 0)) {
    return c.realTimerSettime(timer, flags, value, old);
  }
  // The fast moment on the real clock (monotonic timers only are set so).
  itimerspec real = *value;
  const double at = c.base + (Seconds(value->it_value) - c.base) / c.speed;
  real.it_value = Timespec(at > 0 ? at : 1e-9);
  if (real.it_value.tv_nsec < 999999999L) ++real.it_value.tv_nsec;  // not a hair early
  return c.realTimerSettime(timer, flags, &real, old);
}
