// SPDX-License-Identifier: MIT
// The event pump: the one place where either program waits.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace tangloom {

/// Something the pump waits on: the caller's line, the console keyboard.
class EventSource {
 public:
  virtual ~EventSource() = default;
  /// Descriptor to poll for input; -1 when there is none.
  virtual int WaitFd() const { return -1; }
  /// Called when WaitFd() is readable (or hung up): take in what waits.
  virtual void OnReadable() {}
  /// True when input is already buffered and can be taken without waiting.
  virtual bool HasInput() const = 0;
  /// For scripted test sources: the Monotonic() time at which the next input
  /// arrives (kNever when none is scheduled). Real sources return kNever.
  virtual double NextInputAt() const { return kNever; }
};

using TimerId = int;

/// Waits on its sources until input, the nearest timer or a deadline; runs due
/// timers between steps. The clock carries out each wait: the system clock
/// blocks in poll(), a virtual clock jumps instead of sleeping. Never spins.
class EventPump {
 public:
  explicit EventPump(Clock& clock);
  ~EventPump();

  Clock& clock() { return clock_; }

  void AddSource(EventSource* source);
  void RemoveSource(EventSource* source);

  /// A timer `seconds` from now; periodic ones re-arm themselves. The callback
  /// runs inside Wait(); it may throw ProgramEnd.
  TimerId AddTimer(double seconds, bool periodic, std::function<void()> callback);
  void CancelTimer(TimerId id);
  bool TimerArmed(TimerId id) const;

  /// Called before the pump blocks (the console paints its screen there).
  void SetBeforeBlock(std::function<void()> hook);
  /// Called at the start of every Wait(): gathered output goes out before the
  /// program waits for anything.
  void SetBeforeWait(std::function<void()> hook);

  /// SIGHUP and SIGTERM (the BBS hanging up) run this handler between steps.
  /// Installs the signal handlers; SIGPIPE is ignored and SIGINT too.
  void SetHangupHandler(std::function<void()> handler);

  /// One step: returns at once when a source has input; otherwise blocks
  /// until input arrives, a timer is due or `deadline` (Monotonic) passes.
  /// Runs the due timers and a pending hang-up before returning.
  void Wait(double deadline);

  /// Waits until `fd` takes output or `deadline` (Monotonic) passes; true
  /// when it is writable. With `dispatch` the timers and the hang-up handler
  /// run as in Wait() (they may end the program); without, it returns false
  /// at once when a hang-up is pending or being handled, and runs nothing.
  /// Input that comes meanwhile is taken in by its sources.
  bool AwaitWritable(int fd, double deadline, bool dispatch);
  /// How many waits (Wait and AwaitWritable) have begun: a reading of the
  /// clock taken at the same count has seen no wait since.
  uint64_t Steps() const { return steps_; }
  /// The hang-up handler is running (the call is ending on a hang-up).
  bool HangingUp() const { return hangupRunning_; }

 private:
  struct Timer {
    TimerId id;
    double due;
    double period;
    std::function<void()> callback;
    bool running = false;  // its callback is on the stack
  };
  class Step;  // one wait, as the clock sees it
  void RunDueTimers();
  void CheckHangup();
  bool AnySourceHasInput() const;
  double NextTimerDue() const;
  /// One poll on the sources, the pump's signals let in; OnReadable for the
  /// readable ones. False when nothing was ready.
  bool Poll(int timeoutMs, int writeFd = -1, bool* writable = nullptr);

  Clock& clock_;
  std::vector<EventSource*> sources_;
  std::vector<Timer> timers_;
  TimerId nextId_ = 1;
  std::function<void()> beforeBlock_;
  std::function<void()> beforeWait_;
  std::function<void()> hangup_;
  std::vector<pollfd> pollFds_;
  std::vector<EventSource*> polled_;
  bool polling_ = false;  // pollFds_ and polled_ are in use
  uint64_t steps_ = 0;
  bool waiting_ = false;  // it has polled: the wake-up alarm may be set for it
  // Every so many polls that found a descriptor ready, the pump's signals are
  // let in on their own.
  static constexpr unsigned kReadyPollsPerSignalLook = 32;
  unsigned readyPolls_ = 0;
  bool hangupRunning_ = false;
};

}  // namespace tangloom
