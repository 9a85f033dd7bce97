// SPDX-License-Identifier: MIT
// A wall clock for the tests, loaded with LD_PRELOAD into the real programs:
// the date and time of day they read start where the test says and can be
// set forward or back while the steady clock runs on.
//
//   TANGLOOM_WALL_START  seconds since the epoch at the first reading; from
//                        there the wall clock runs with the steady clock
//   TANGLOOM_WALL_STEP   SECONDS:PATH  once PATH exists, the wall clock reads
//                        SECONDS later (negative: earlier)
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

namespace {

using ClockGettimeFn = int (*)(clockid_t, timespec*);

ClockGettimeFn RealClockGettime() {
  static ClockGettimeFn real = reinterpret_cast<ClockGettimeFn>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real;
}

double Seconds(const timespec& ts) {
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The faked wall clock in seconds since the epoch; false when no start is set.
bool FakeWall(double* wall) {
  const char* start = std::getenv("TANGLOOM_WALL_START");
  if (start == nullptr || *start == '\0') return false;
  static bool began = false;
  static double steadyAtStart = 0;
  timespec steady{};
  RealClockGettime()(CLOCK_MONOTONIC, &steady);
  if (!began) {
    began = true;
    steadyAtStart = Seconds(steady);
  }
  *wall = std::strtod(start, nullptr) + (Seconds(steady) - steadyAtStart);
  if (const char* step = std::getenv("TANGLOOM_WALL_STEP")) {
    char* rest = nullptr;
    const double seconds = std::strtod(step, &rest);
    struct stat st;
    if (rest != nullptr && *rest == ':' && stat(rest + 1, &st) == 0) *wall += seconds;
  }
  return true;
}

void Fill(double wall, timespec* ts) {
  ts->tv_sec = static_cast<time_t>(wall);
  if (static_cast<double>(ts->tv_sec) > wall) --ts->tv_sec;
  ts->tv_nsec = static_cast<long>((wall - static_cast<double>(ts->tv_sec)) * 1e9);
  if (ts->tv_nsec >= 1000000000L) ts->tv_nsec = 999999999L;
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t id, timespec* ts) {
  double wall = 0;
  if ((id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE) && FakeWall(&wall)) {
    Fill(wall, ts);
    return 0;
  }
  return RealClockGettime()(id, ts);
}

int gettimeofday(timeval* tv, void* tz) {
  (void)tz;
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

}  // extern "C"
