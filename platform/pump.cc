#include "platform/pump.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <system_error>

#include "platform/signals.h"

namespace tangloom {

namespace {

volatile sig_atomic_t gHangupPending = 0;
volatile sig_atomic_t gSignalFd = -1;  // write end of the owning pump's self-pipe
volatile sig_atomic_t gWakeFd = -1;    // write end of the self-pipe of the pump that waits

// The wake-up alarm: one POSIX timer for the process, made at its first use.
struct WakeAlarm {
  bool tried = false;
  bool made = false;
  timer_t timer{};
  double setFor = -kNever;  // the time asked of the last arming
};
WakeAlarm gAlarm;

// The dispositions found before a pump took the signals, put back by its
// destructor.
bool gInstalled = false;
struct sigaction gOldHup, gOldTerm, gOldInt, gOldPipe;

// A byte down a pump's self-pipe wakes its poll (async-signal-safe).
void WakeThrough(int fd, char byte) {
  const int saved = errno;
  if (fd >= 0) {
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

extern "C" void OnHangupSignal(int) {
  gHangupPending = 1;
  WakeThrough(gSignalFd, 'h');
}

volatile sig_atomic_t gAlarmRang = 0;

extern "C" void OnWakeAlarm(int) {
  gAlarmRang = 1;
  WakeThrough(gWakeFd, 'a');
}

void DisarmWakeAlarm() {
  if (!gAlarm.made) return;
  const itimerspec off{};
  timer_settime(gAlarm.timer, 0, &off, nullptr);
  gAlarm.setFor = -kNever;
}

// A BBS may start the door with signals blocked, and a blocked mask is
// inherited: the signals the pump lives by must reach it.
void Unblock(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void SetAction(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGHUP);
  sigaddset(&sa.sa_mask, SIGTERM);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, old);
}

}  // namespace

bool HangupSignalPending() {
  return gHangupPending != 0;
}

void IgnoreSigpipe() {
  signal(SIGPIPE, SIG_IGN);
}

bool ArmWakeAlarm(double at, double now) {
  if (!gAlarm.tried) {
    gAlarm.tried = true;
    struct sigaction sa {};
    sa.sa_handler = OnWakeAlarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    gAlarm.made = sigaction(SIGALRM, &sa, nullptr) == 0 &&
                  timer_create(CLOCK_MONOTONIC, &event, &gAlarm.timer) == 0;
    Unblock({SIGALRM});
  }
  // Weeks away (a time-out capped by the poll does for that) or never: no
  // alarm.
  if (!gAlarm.made || !(at - now < 1e6)) return false;
  // Set for no later than `at` and still to ring: it does for this wait.
  if (!gAlarmRang && gAlarm.setFor > now && gAlarm.setFor <= at) return true;
  gAlarmRang = 0;
  // A microsecond late rather than a hair early: the reading after the
  // wake-up must have reached `at`.
  const double ring = at + 1e-6;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(std::floor(ring));
  when.it_value.tv_nsec = static_cast<long>(std::ceil((ring - std::floor(ring)) * 1e9));
  if (when.it_value.tv_nsec >= 1000000000L) {
    ++when.it_value.tv_sec;
    when.it_value.tv_nsec -= 1000000000L;
  }
  if (timer_settime(gAlarm.timer, TIMER_ABSTIME, &when, nullptr) != 0) return false;
  gAlarm.setFor = at;
  return true;
}

EventPump::EventPump(Clock& clock) : clock_(clock) {
  if (pipe2(signalPipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "event pump self-pipe");
  }
}

EventPump::~EventPump() {
  if (gWakeFd == signalPipe_[1]) {
    // No pump waits now: a late ring would only cut short other calls.
    gWakeFd = -1;
    DisarmWakeAlarm();
  }
  if (gInstalled && gSignalFd == signalPipe_[1]) {
    sigaction(SIGHUP, &gOldHup, nullptr);
    sigaction(SIGTERM, &gOldTerm, nullptr);
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGPIPE, &gOldPipe, nullptr);
    gInstalled = false;
    gSignalFd = -1;
  }
  close(signalPipe_[0]);
  close(signalPipe_[1]);
}

void EventPump::AddSource(EventSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
    sources_.push_back(source);
  }
}

void EventPump::RemoveSource(EventSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

TimerId EventPump::AddTimer(double seconds, bool periodic, std::function<void()> callback) {
  if (!(seconds >= 0)) seconds = 0;
  Timer timer{nextId_++, clock_.Monotonic() + seconds, 0, std::move(callback)};
  // A zero period would make the timer due forever.
  if (periodic) timer.period = std::max(seconds, 0.001);
  timers_.push_back(std::move(timer));
  return timers_.back().id;
}

void EventPump::CancelTimer(TimerId id) {
  timers_.erase(
      std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }),
      timers_.end());
}

bool EventPump::TimerArmed(TimerId id) const {
  return std::any_of(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
}

void EventPump::SetBeforeBlock(std::function<void()> hook) {
  beforeBlock_ = std::move(hook);
}

void EventPump::SetBeforeWait(std::function<void()> hook) {
  beforeWait_ = std::move(hook);
}

void EventPump::SetHangupHandler(std::function<void()> handler) {
  hangup_ = std::move(handler);
  struct sigaction oldHup, oldTerm, oldInt, oldPipe;
  gSignalFd = signalPipe_[1];
  SetAction(SIGHUP, OnHangupSignal, &oldHup);
  SetAction(SIGTERM, OnHangupSignal, &oldTerm);
  SetAction(SIGINT, SIG_IGN, &oldInt);
  SetAction(SIGPIPE, SIG_IGN, &oldPipe);
  Unblock({SIGHUP, SIGTERM});
  if (!gInstalled) {
    gOldHup = oldHup;
    gOldTerm = oldTerm;
    gOldInt = oldInt;
    gOldPipe = oldPipe;
    gInstalled = true;
  }
}

bool EventPump::AnySourceHasInput() const {
  return std::any_of(sources_.begin(), sources_.end(),
                     [](const EventSource* s) { return s->HasInput(); });
}

double EventPump::NextTimerDue() const {
  double due = kNever;
  for (const Timer& t : timers_) {
    if (!t.running) due = std::min(due, t.due);
  }
  return due;
}

bool EventPump::Poll(int timeoutMs, int writeFd, bool* writable) {
  // Kept between polls: a wait for every key must not allocate. A poll from
  // inside a source's callback takes lists of its own.
  std::vector<pollfd> nestedFds;
  std::vector<EventSource*> nestedPolled;
  std::vector<pollfd>& fds = polling_ ? nestedFds : pollFds_;
  std::vector<EventSource*>& polled = polling_ ? nestedPolled : polled_;
  struct Polling {
    bool& flag;
    bool was;
    ~Polling() { flag = was; }
  } polling{polling_, polling_};
  polling_ = true;
  fds.clear();
  polled.clear();
  fds.push_back({signalPipe_[0], POLLIN, 0});
  // The descriptor waited on for room goes last, after the sources.
  for (EventSource* s : sources_) {
    int fd = s->WaitFd();
    if (fd < 0) continue;
    fds.push_back({fd, POLLIN, 0});
    polled.push_back(s);
  }
  if (writeFd >= 0) fds.push_back({writeFd, POLLOUT, 0});
  int n = poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return false;  // time-out, or a signal (its byte is read next time)
  // Hung up or failed counts as writable too: the write that follows finds out.
  if (writeFd >= 0 && fds.back().revents != 0) *writable = true;
  if (fds[0].revents & POLLIN) {
    char drain[64];
    while (read(signalPipe_[0], drain, sizeof drain) > 0) {
    }
  }
  for (size_t i = 0; i < polled.size(); ++i) {
    short revents = fds[i + 1].revents;
    if (revents == 0) continue;
    if (revents & POLLNVAL) throw std::logic_error("event source with a closed descriptor");
    // A callback may have removed the source meanwhile.
    if (std::find(sources_.begin(), sources_.end(), polled[i]) == sources_.end()) continue;
    polled[i]->OnReadable();
  }
  return true;
}

class EventPump::Step final : public PumpWait {
 public:
  Step(EventPump& pump, double deadline, bool hangupPending, int writeFd = -1)
      : pump_(pump), deadline_(deadline), hangupPending_(hangupPending), writeFd_(writeFd) {
    // Before the clock looks at the alarm: a ring from now on wakes this poll.
    gWakeFd = pump_.signalPipe_[1];
  }

  /// A wait for room on a descriptor ends on room alone: buffered input must
  /// not make it return at once, again and again.
  bool Ready() const override {
    if (writeFd_ >= 0) return writable_ || hangupPending_;
    return pump_.AnySourceHasInput() || hangupPending_;
  }
  bool Writable() const { return writable_; }
  double Wake() const override { return std::min(deadline_, pump_.NextTimerDue()); }
  double NextInputAt() const override {
    double at = kNever;
    for (const EventSource* s : pump_.sources_) at = std::min(at, s->NextInputAt());
    return at;
  }
  bool Poll(int timeoutMs) override {
    return pump_.Poll(timeoutMs, writeFd_, &writable_) && (writeFd_ < 0 || writable_);
  }
  void BeforeBlock() override {
    if (pump_.beforeBlock_) pump_.beforeBlock_();
  }
  bool WokenByAlarm() const override { return true; }  // its poll takes the self-pipe

 private:
  EventPump& pump_;
  double deadline_;
  bool hangupPending_;
  int writeFd_;
  bool writable_ = false;
};

void EventPump::Wait(double deadline) {
  if (beforeWait_) beforeWait_();
  if (std::isnan(deadline)) deadline = clock_.Monotonic();
  Step step(*this, deadline, hangup_ && !hangupRunning_ && HangupSignalPending());
  clock_.Wait(step);
  CheckHangup();
  RunDueTimers();
}

bool EventPump::AwaitWritable(int fd, double deadline, bool dispatch) {
  if (std::isnan(deadline)) deadline = clock_.Monotonic();
  const bool hangup = dispatch ? hangup_ && !hangupRunning_ && HangupSignalPending()
                               : HangupSignalPending() || hangupRunning_;
  Step step(*this, deadline, hangup, fd);
  clock_.Wait(step);
  if (dispatch) {
    CheckHangup();
    RunDueTimers();
  }
  return step.Writable();
}

void EventPump::RunDueTimers() {
  for (;;) {
    double now = clock_.Monotonic();
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (!it->running && it->due <= now && (due == timers_.end() || it->due < due->due)) due = it;
    }
    if (due == timers_.end()) return;

    TimerId id = due->id;
    std::function<void()> callback = due->callback;
    if (due->period > 0) {
      // Re-armed from its due time; periods missed while the program was
      // busy are skipped, not run in a burst.
      double next = due->due + due->period;
      if (next <= now) next += std::floor((now - next) / due->period + 1) * due->period;
      if (next <= now) next = now + due->period;
      due->due = next;
      due->running = true;  // its own event is not taken again while it runs
    } else {
      timers_.erase(due);
    }
    struct Done {
      EventPump* pump;
      TimerId id;
      ~Done() {
        for (Timer& t : pump->timers_) {
          if (t.id == id) t.running = false;
        }
      }
    } done{this, id};
    callback();
  }
}

void EventPump::CheckHangup() {
  if (!hangup_ || !gHangupPending || hangupRunning_) return;
  gHangupPending = 0;
  hangupRunning_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{hangupRunning_};
  hangup_();
}

}  // namespace tangloom
