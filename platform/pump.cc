// SPDX-License-Identifier: MIT
#include "platform/pump.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "platform/signals.h"

namespace tangloom {

namespace {

// SIGHUP and SIGTERM stay blocked while a pump takes them: they are read as
// data from a descriptor that sits in every poll, so that one is seen at the
// next wait however busy the line is, and no handler runs at a random point.
bool gHangupBlockedForGood = false;

// The dispositions and mask found before a pump took the signals, put back
// by its destructor.
const EventPump* gOwner = nullptr;  // the pump that took them
struct sigaction gOldInt, gOldPipe;

sigset_t HangupSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

void Ignore(int sig, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

// Reads what the descriptor holds; true when a signal came.
bool DrainSignals(int fd) {
  bool came = false;
  signalfd_siginfo info;
  while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) came = true;
  return came;
}

}  // namespace

void IgnoreSigpipe() {
  signal(SIGPIPE, SIG_IGN);
}

void BlockHangupSignalsForGood() {
  const sigset_t set = HangupSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  gHangupBlockedForGood = true;
}

EventPump::EventPump(Clock& clock) : clock_(clock), epollFd_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epollFd_ < 0) throw std::runtime_error("epoll_create1 failed");
}

EventPump::~EventPump() {
  close(epollFd_);
  if (signalFd_ < 0) return;
  // A hang-up that came since the last poll is taken here, not by the
  // default disposition once the signals are let in again.
  DrainSignals(signalFd_);
  close(signalFd_);
  if (gOwner == this) {
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGPIPE, &gOldPipe, nullptr);
    if (!gHangupBlockedForGood) {
      const sigset_t set = HangupSignals();
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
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
  if (signalFd_ >= 0) return;
  // Blocked first: one that comes now waits for the descriptor. A BBS may
  // start the door with them blocked already; they reach it all the same.
  const sigset_t set = HangupSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signalFd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  struct sigaction oldInt, oldPipe;
  Ignore(SIGINT, &oldInt);
  Ignore(SIGPIPE, &oldPipe);
  if (gOwner == nullptr) {
    gOldInt = oldInt;
    gOldPipe = oldPipe;
    gOwner = this;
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

double EventPump::NextSourceDeadline() const {
  double due = kNever;
  for (const EventSource* s : sources_) due = std::min(due, s->Deadline());
  return due;
}

void EventPump::ReadSignals() {
  if (DrainSignals(signalFd_)) hangupPending_ = true;
}

void EventPump::Watch(std::vector<Watched>& wanted) {
  // What the sources wait on now, an entry per descriptor (input and room
  // for output on one descriptor share it), the signals too.
  wanted.clear();
  auto want = [&](int fd, uint32_t events) {
    if (fd < 0) return;
    for (Watched& w : wanted) {
      if (w.fd == fd) {
        w.events |= events;
        return;
      }
    }
    wanted.push_back({fd, events});
  };
  for (const EventSource* src : sources_) {
    want(src->WaitFd(), EPOLLIN);
    want(src->WriteFd(), EPOLLOUT);
  }
  want(signalFd_, EPOLLIN);
  // Only the changes reach the kernel: the usual wait changes nothing.
  for (const Watched& w : watched_) {
    const bool kept =
        std::any_of(wanted.begin(), wanted.end(), [&](const Watched& x) { return x.fd == w.fd; });
    // A descriptor closed meanwhile has left the set on its own.
    if (!kept) epoll_ctl(epollFd_, EPOLL_CTL_DEL, w.fd, nullptr);
  }
  for (const Watched& w : wanted) {
    auto was = std::find_if(watched_.begin(), watched_.end(),
                            [&](const Watched& x) { return x.fd == w.fd; });
    if (was != watched_.end() && was->events == w.events) continue;
    epoll_event change{};
    change.events = w.events;
    change.data.fd = w.fd;
    int done =
        epoll_ctl(epollFd_, was != watched_.end() ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, w.fd, &change);
    // Closed and its number taken again, or added behind our back.
    if (done != 0 && errno == ENOENT) done = epoll_ctl(epollFd_, EPOLL_CTL_ADD, w.fd, &change);
    if (done != 0 && errno == EEXIST) done = epoll_ctl(epollFd_, EPOLL_CTL_MOD, w.fd, &change);
    if (done != 0) throw std::logic_error("event source with a closed descriptor");
  }
  watched_.swap(wanted);
}

bool EventPump::Poll(int timeoutMs) {
  // The set is kept in the kernel between waits: a wait for every key
  // registers nothing. A poll from inside a source's callback works on the
  // same set.
  Watch(wanting_);
  constexpr int kMostEvents = 8;
  epoll_event events[kMostEvents];
  const int n = epoll_wait(epollFd_, events, kMostEvents, timeoutMs);
  if (n <= 0) return false;
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    const uint32_t got = events[i].events;
    if (fd == signalFd_) {
      ReadSignals();
      continue;
    }
    // Hung up or failed counts as writable (the write finds out) and as
    // readable. A callback may have removed a source meanwhile.
    const uint32_t trouble = EPOLLHUP | EPOLLERR;
    for (size_t k = 0; k < sources_.size(); ++k) {
      EventSource* src = sources_[k];
      if ((got & (EPOLLOUT | trouble)) && src->WriteFd() == fd) src->OnWritable();
      if (k < sources_.size() && sources_[k] == src && (got & (EPOLLIN | trouble)) &&
          src->WaitFd() == fd) {
        src->OnReadable();
      }
    }
  }
  return true;
}

class EventPump::Step final : public PumpWait {
 public:
  Step(EventPump& pump, double deadline, WaitFor what)
      : pump_(pump), deadline_(deadline), what_(what) {}

  bool Ready() const override {
    if (what_ == WaitFor::kOutput) return pump_.HangupSeen();
    return pump_.AnySourceHasInput() ||
           (pump_.hangup_ && !pump_.hangupRunning_ && pump_.hangupPending_);
  }
  double Wake() const override {
    double wake = std::min(deadline_, pump_.NextSourceDeadline());
    return what_ == WaitFor::kStep ? std::min(wake, pump_.NextTimerDue()) : wake;
  }
  bool Poll(int timeoutMs) override { return pump_.Poll(timeoutMs); }
  void BeforeBlock() override {
    if (what_ == WaitFor::kStep && pump_.beforeBlock_) pump_.beforeBlock_();
  }

 private:
  EventPump& pump_;
  double deadline_;
  WaitFor what_;
};

void EventPump::Wait(double deadline, WaitFor what) {
  ++steps_;
  if (what == WaitFor::kStep && beforeWait_) beforeWait_();
  if (std::isnan(deadline)) deadline = clock_.Monotonic();
  Step step(*this, deadline, what);
  clock_.Wait(step);
  TakeSourceDeadlines();
  if (what == WaitFor::kOutput) return;
  CheckHangup();
  RunDueTimers();
}

void EventPump::TakeSourceDeadlines() {
  const double due = NextSourceDeadline();
  if (due == kNever) return;
  const double now = clock_.Monotonic();
  if (due > now) return;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i]->Deadline() <= now) sources_[i]->OnDeadline(now);
  }
}

void EventPump::RunDueTimers() {
  for (;;) {
    const double now = clock_.Monotonic();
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
  if (!hangup_ || !hangupPending_ || hangupRunning_) return;
  hangupPending_ = false;
  hangupRunning_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{hangupRunning_};
  hangup_();
}

}  // namespace tangloom
