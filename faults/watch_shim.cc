// A second layer for the fault tests, loaded with LD_PRELOAD into the real
// programs: it lets a test see what no output shows and pass time that a
// program would sleep.
//
//   TANGLOOM_CREATE_LOG  gains the line "MODE PATH" (the mode in octal) for
//                        each file an open creates, with the mode it has the
//                        moment it exists
//   TANGLOOM_SKIP_SLEEPS when set, nanosleep and clock_nanosleep return at
//                        once, and so does a poll (or epoll_wait) with a time
//                        limit that finds nothing ready; the monotonic clock
//                        moves on by the time they were asked for (a wait of
//                        30 seconds in a few milliseconds); other clocks are
//                        left alone.
//                        An absolute timer (the pump's wake-up alarm) is set
//                        on that moved clock, and a poll without a time limit
//                        while one is set counts as a poll until it rings
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using ClockGettimeFn = int (*)(clockid_t, timespec*);

// Nanoseconds the skipped sleeps have added to the monotonic clock.
long long skipped = 0;

bool Skipping() {
  static const bool skipping = std::getenv("TANGLOOM_SKIP_SLEEPS") != nullptr;
  return skipping;
}

void Skip(const timespec* request) {
  if (request != nullptr) {
    skipped += static_cast<long long>(request->tv_sec) * 1000000000LL + request->tv_nsec;
  }
}

// The absolute expiry of the last timer set (monotonic as the program sees
// it, skips included), in nanoseconds; -1 when none is set.
long long alarmAt = -1;

long long Nanoseconds(const timespec& ts) {
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Called after an open that may have created `path`.
int Created(int fd, const char* path, int flags, bool existed) {
  const char* logPath = std::getenv("TANGLOOM_CREATE_LOG");
  if (fd < 0 || existed || (flags & O_CREAT) == 0 || logPath == nullptr) return fd;
  struct stat st;
  if (fstat(fd, &st) != 0) return fd;
  static OpenFn realOpen = Next<OpenFn>("open");
  const int saved = errno;
  char line[4352];
  const int length = std::snprintf(line, sizeof line, "%04o %s\n",
                                   static_cast<unsigned>(st.st_mode & 07777), path);
  const int log = realOpen(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log >= 0) {
    if (length > 0) {
      const ssize_t ignored = write(log, line, static_cast<size_t>(length));
      (void)ignored;
    }
    close(log);
  }
  errno = saved;
  return fd;
}

bool Exists(int dirfd, const char* path) {
  struct stat st;
  return fstatat(dirfd, path, &st, 0) == 0;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// A poll with its time limit skipped (see TANGLOOM_SKIP_SLEEPS); `real`
// polls with a limit in milliseconds (-1: none).
template <typename Poll>
int SkippingPoll(int timeoutMs, Poll real) {
  if (Skipping() && timeoutMs < 0 && alarmAt >= 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = alarmAt - Nanoseconds(now);
    const long long ms = left > 0 ? (left + 999999) / 1000000 : 0;
    timeoutMs = ms > 2000000000LL ? 2000000000 : static_cast<int>(ms);
    if (timeoutMs == 0) return real(0);
  }
  if (!Skipping() || timeoutMs <= 0) return real(timeoutMs);
  const int ready = real(0);
  if (ready == 0) skipped += static_cast<long long>(timeoutMs) * 1000000LL;
  return ready;
}

}  // namespace

// One wrapper per libc entry point, written out on purpose as in the fault
// layer: each finds its own next definition, and open and open64 must both
// be caught whichever the program calls.
extern "C" {

int open(const char* path, int flags, ...) {
  static OpenFn real = Next<OpenFn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  const bool existed = (flags & O_CREAT) != 0 && Exists(AT_FDCWD, path);
  return Created(real(path, flags, mode), path, flags, existed);
}

int open64(const char* path, int flags, ...) {
  static OpenFn real = Next<OpenFn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  const bool existed = (flags & O_CREAT) != 0 && Exists(AT_FDCWD, path);
  return Created(real(path, flags, mode), path, flags, existed);
}

int openat(int dirfd, const char* path, int flags, ...) {
  static OpenatFn real = Next<OpenatFn>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  const bool existed = (flags & O_CREAT) != 0 && Exists(dirfd, path);
  return Created(real(dirfd, path, flags, mode), path, flags, existed);
}

int clock_gettime(clockid_t clock, timespec* ts) {
  static ClockGettimeFn real = Next<ClockGettimeFn>("clock_gettime");
  const int result = real(clock, ts);
  if (result == 0 && Skipping() && (clock == CLOCK_MONOTONIC || clock == CLOCK_BOOTTIME)) {
    long long ns = static_cast<long long>(ts->tv_nsec) + skipped;
    ts->tv_sec += static_cast<time_t>(ns / 1000000000LL);
    ts->tv_nsec = static_cast<long>(ns % 1000000000LL);
  }
  return result;
}

int nanosleep(const timespec* request, timespec* remaining) {
  using Fn = int (*)(const timespec*, timespec*);
  static Fn real = Next<Fn>("nanosleep");
  if (!Skipping()) return real(request, remaining);
  Skip(request);
  return 0;
}

int timer_settime(timer_t timer, int flags, const itimerspec* value, itimerspec* old) {
  using Fn = int (*)(timer_t, int, const itimerspec*, itimerspec*);
  static Fn real = Next<Fn>("timer_settime");
  if (!Skipping() || value == nullptr) return real(timer, flags, value, old);
  const long long expiry = Nanoseconds(value->it_value);
  if (expiry == 0 || (flags & TIMER_ABSTIME) == 0) {
    alarmAt = -1;
    return real(timer, flags, value, old);
  }
  alarmAt = expiry;
  // The real timer runs on the real clock: the skips are taken off.
  itimerspec shifted = *value;
  const long long realExpiry = expiry - skipped > 0 ? expiry - skipped : 1;
  shifted.it_value.tv_sec = static_cast<time_t>(realExpiry / 1000000000LL);
  shifted.it_value.tv_nsec = static_cast<long>(realExpiry % 1000000000LL);
  return real(timer, flags, &shifted, old);
}

int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  using Fn = int (*)(pollfd*, nfds_t, int);
  static Fn real = Next<Fn>("poll");
  return SkippingPoll(timeoutMs, [&](int ms) { return real(fds, count, ms); });
}

int epoll_wait(int epfd, epoll_event* events, int most, int timeoutMs) {
  using Fn = int (*)(int, epoll_event*, int, int);
  static Fn real = Next<Fn>("epoll_wait");
  return SkippingPoll(timeoutMs, [&](int ms) { return real(epfd, events, most, ms); });
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  using Fn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
  static Fn real = Next<Fn>("ppoll");
  if (!Skipping()) return real(fds, count, timeout, mask);
  const long long ns = timeout == nullptr ? -1 : Nanoseconds(*timeout);
  const int ms = ns < 0                    ? -1
                 : ns > 2000000000000000LL ? 2000000000
                                           : static_cast<int>((ns + 999999) / 1000000);
  return SkippingPoll(ms, [&](int left) {
    const timespec limit{left / 1000, static_cast<long>(left % 1000) * 1000000L};
    return real(fds, count, left < 0 ? nullptr : &limit, mask);
  });
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remaining) {
  using Fn = int (*)(clockid_t, int, const timespec*, timespec*);
  static Fn real = Next<Fn>("clock_nanosleep");
  if (!Skipping() || (flags & TIMER_ABSTIME) != 0) return real(clock, flags, request, remaining);
  Skip(request);
  return 0;
}

}  // extern "C"
