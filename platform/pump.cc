// SPDX-License-Identifier: MIT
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
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/signals.h"

namespace tangloom {

namespace {

volatile sig_atomic_t gHangupPending = 0;
volatile sig_atomic_t gAlarmRang = 0;

// The signals the pump lives by (SIGHUP, SIGTERM, SIGALRM) are blocked but
// inside its poll, which takes them with this mask: one that comes while the
// program works waits for the next poll, and one that comes just before it
// ends it at once. No self-pipe beside the line in every poll.
sigset_t gWaitMask;
bool gWaitMaskMade = false;
bool gHangupBlockedForGood = false;

void MakeWaitMask() {
  if (gWaitMaskMade) return;
  sigprocmask(SIG_BLOCK, nullptr, &gWaitMask);
  gWaitMaskMade = true;
}

void Block(std::initializer_list<int> signals, int how = SIG_BLOCK) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  sigprocmask(how, &set, nullptr);
}

// From now on the signals reach the pump in its waits only. A BBS may start
// the door with them blocked: they must reach it all the same.
void TakeInWaits(std::initializer_list<int> signals) {
  MakeWaitMask();
  Block(signals);
  for (int sig : signals) sigdelset(&gWaitMask, sig);
}

// Runs the handlers of those of the pump's signals that wait blocked.
void TakePendingSignals() {
  if (!gWaitMaskMade) return;
  const timespec now{};
  ppoll(nullptr, 0, &now, &gWaitMask);
}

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
const EventPump* gOwner = nullptr;  // the pump that took them
struct sigaction gOldHup, gOldTerm, gOldInt, gOldPipe;

extern "C" void OnHangupSignal(int) {
  gHangupPending = 1;
}

extern "C" void OnWakeAlarm(int) {
  gAlarmRang = 1;
}

void DisarmWakeAlarm() {
  if (!gAlarm.made) return;
  const itimerspec off{};
  timer_settime(gAlarm.timer, 0, &off, nullptr);
  gAlarm.setFor = -kNever;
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

bool WakeAlarmSetBy(double at) {
  return gAlarm.made && !gAlarmRang && gAlarm.setFor != -kNever && gAlarm.setFor <= at;
}

bool ArmWakeAlarm(double at, double now) {
  if (!gAlarm.tried) {
    gAlarm.tried = true;
    TakeInWaits({SIGALRM});
    struct sigaction sa {};
    sa.sa_handler = OnWakeAlarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    gAlarm.made = sigaction(SIGALRM, &sa, nullptr) == 0 &&
                  timer_create(CLOCK_MONOTONIC, &event, &gAlarm.timer) == 0;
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

void BlockHangupSignalsForGood() {
  MakeWaitMask();
  sigaddset(&gWaitMask, SIGHUP);
  sigaddset(&gWaitMask, SIGTERM);
  Block({SIGHUP, SIGTERM});
  gHangupBlockedForGood = true;
}

EventPump::EventPump(Clock& clock) : clock_(clock) {
  MakeWaitMask();
}

EventPump::~EventPump() {
  if (waiting_) {
    // No pump waits now: a late ring would only cut short other calls.
    DisarmWakeAlarm();
  }
  if (gInstalled && gOwner == this) {
    // A hang-up that came since the last poll goes to our handler, not to
    // the disposition put back below.
    TakePendingSignals();
    sigaction(SIGHUP, &gOldHup, nullptr);
    sigaction(SIGTERM, &gOldTerm, nullptr);
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGPIPE, &gOldPipe, nullptr);
    if (!gHangupBlockedForGood) Block({SIGHUP, SIGTERM}, SIG_UNBLOCK);
    gInstalled = false;
    gOwner = nullptr;
  }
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
  if (!gHangupBlockedForGood) TakeInWaits({SIGHUP, SIGTERM});
  SetAction(SIGHUP, OnHangupSignal, &oldHup);
  SetAction(SIGTERM, OnHangupSignal, &oldTerm);
  SetAction(SIGINT, SIG_IGN, &oldInt);
  SetAction(SIGPIPE, SIG_IGN, &oldPipe);
  gOwner = this;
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
  struct Lists {
    std::vector<pollfd> fds;
    std::vector<EventSource*> polled;
  };
  std::optional<Lists> nested;
  if (polling_) nested.emplace();
  std::vector<pollfd>& fds = nested ? nested->fds : pollFds_;
  std::vector<EventSource*>& polled = nested ? nested->polled : polled_;
  struct Polling {
    bool& flag;
    bool was;
    ~Polling() { flag = was; }
  } polling{polling_, polling_};
  polling_ = true;
  fds.clear();
  polled.clear();
  // The descriptor waited on for room goes last, after the sources.
  for (EventSource* src : sources_) {
    int fd = src->WaitFd();
    if (fd < 0) continue;
    fds.push_back({fd, POLLIN, 0});
    polled.push_back(src);
  }
  if (writeFd >= 0) fds.push_back({writeFd, POLLOUT, 0});
  timespec limit{};
  if (timeoutMs > 0) {
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
  }
  waiting_ = true;
  int n = ppoll(fds.data(), fds.size(), timeoutMs < 0 ? nullptr : &limit, &gWaitMask);
  if (n <= 0) return false;  // time-out, or a signal (its handler has run)
  // A poll that finds a descriptor ready takes no signal: a line that is
  // never quiet must not keep a hang-up waiting for ever.
  if (++readyPolls_ % kReadyPollsPerSignalLook == 0) TakePendingSignals();
  // Hung up or failed counts as writable too: the write that follows finds out.
  if (writeFd >= 0 && fds.back().revents != 0) *writable = true;
  for (size_t i = 0; i < polled.size(); ++i) {
    short revents = fds[i].revents;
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
  Step(EventPump& pump, double deadline, bool dispatch, int writeFd = -1)
      : pump_(pump), deadline_(deadline), dispatch_(dispatch), writeFd_(writeFd) {}

  /// A wait for room on a descriptor ends on room alone: buffered input must
  /// not make it return at once, again and again.
  bool Ready() const override {
    if (writeFd_ >= 0) return writable_ || HangupEnds();
    return pump_.AnySourceHasInput() || HangupEnds();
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
  bool WokenByAlarm() const override { return true; }  // the alarm ends its poll

 private:
  // Looked at afresh: the signal's handler runs inside the poll.
  bool HangupEnds() const {
    if (dispatch_) return pump_.hangup_ && !pump_.hangupRunning_ && HangupSignalPending();
    return HangupSignalPending() || pump_.hangupRunning_;
  }

  EventPump& pump_;
  double deadline_;
  bool dispatch_;
  int writeFd_;
  bool writable_ = false;
};

void EventPump::Wait(double deadline) {
  ++steps_;
  if (beforeWait_) beforeWait_();
  if (std::isnan(deadline)) deadline = clock_.Monotonic();
  Step step(*this, deadline, true);
  clock_.Wait(step);
  CheckHangup();
  RunDueTimers();
}

bool EventPump::AwaitWritable(int fd, double deadline, bool dispatch) {
  ++steps_;
  if (std::isnan(deadline)) deadline = clock_.Monotonic();
  Step step(*this, deadline, dispatch, fd);
  clock_.Wait(step);
  if (dispatch) {
    CheckHangup();
    RunDueTimers();
  }
  return step.Writable();
}

void EventPump::RunDueTimers() {
  // The usual step after a key: the alarm set for the nearest timer has not
  // rung, so none is due and the clock need not be read.
  if (clock_.NotYet(NextTimerDue())) return;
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
