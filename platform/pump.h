// SPDX-License-Identifier: MIT
// The event pump: the one place where either program waits.
#pragma once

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
  /// Descriptor to poll for room while output waits to go out; -1 when none
  /// waits.
  virtual int WriteFd() const { return -1; }
  /// Called when WriteFd() takes output (or failed): send what it takes.
  virtual void OnWritable() {}
  /// The Monotonic() time at which the source wants a look without any event
  /// (a send that has made no progress for too long, a test's scripted input
  /// that falls due); kNever when none.
  virtual double Deadline() const { return kNever; }
  /// Called at the end of a wait once Deadline() has passed.
  virtual void OnDeadline(double now) { (void)now; }
};

using TimerId = int;

/// What one Wait attends to.
enum class WaitFor : uint8_t {
  /// Input, timers, the hang-up: the door's step.
  kStep,
  /// Only room for output, up to the deadline or a hang-up (a closing line
  /// sending its last bytes): no hook, timer or handler runs, and input is
  /// only taken in.
  kOutput,
};

/// Waits on its sources until input, room for pending output, the nearest
/// timer or a deadline; runs due timers and a pending hang-up after the
/// wait. The clock carries out each wait: the system clock blocks in one
/// ppoll() whose time-out is the nearest deadline, a virtual clock jumps
/// instead of sleeping. Never spins, and never waits anywhere else.
class EventPump {
 public:
  explicit EventPump(Clock& clock);
  ~EventPump();

  Clock& clock() { return clock_; }

  void AddSource(EventSource* source);
  void RemoveSource(EventSource* source);

  /// A timer `seconds` from now; periodic ones re-arm themselves. The callback
  /// runs at the end of a Wait(), never inside a send; it may throw.
  TimerId AddTimer(double seconds, bool periodic, std::function<void()> callback);
  void CancelTimer(TimerId id);
  bool TimerArmed(TimerId id) const;

  /// Called before the pump blocks (the console paints its screen there).
  void SetBeforeBlock(std::function<void()> hook);
  /// Called at the start of every step: gathered output goes out before the
  /// program waits for anything.
  void SetBeforeWait(std::function<void()> hook);

  /// SIGHUP and SIGTERM (the BBS hanging up) are read from a descriptor in
  /// every poll and run this handler after the wait. SIGPIPE and SIGINT are
  /// ignored.
  void SetHangupHandler(std::function<void()> handler);

  /// One wait: returns at once when a source has input; otherwise blocks
  /// until input arrives, a timer or a source's deadline is due, or
  /// `deadline` (Monotonic) passes. Pending output goes out as the line takes
  /// it meanwhile. A step then runs a pending hang-up and the due timers.
  void Wait(double deadline, WaitFor what = WaitFor::kStep);

  /// A hang-up has come (its handler may be running): a closing line sends
  /// nothing more.
  bool HangupSeen() const { return hangupPending_ || hangupRunning_; }
  /// How many waits have begun: a reading of the clock taken at the same
  /// count has seen no wait since.
  uint64_t Steps() const { return steps_; }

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
  void TakeSourceDeadlines();
  void ReadSignals();
  bool AnySourceHasInput() const;
  double NextTimerDue() const;
  double NextSourceDeadline() const;
  /// A descriptor in the kernel's set, with what it is waited for.
  struct Watched {
    int fd;
    uint32_t events;
  };
  /// Brings the kernel's set to what the sources wait on now (`wanted` is
  /// scratch space).
  void Watch(std::vector<Watched>& wanted);
  /// One wait on the set of the sources' descriptors and the signals;
  /// OnReadable and OnWritable for the ready ones. False when nothing was
  /// ready.
  bool Poll(int timeoutMs);

  Clock& clock_;
  std::vector<EventSource*> sources_;
  std::vector<Timer> timers_;
  TimerId nextId_ = 1;
  std::function<void()> beforeBlock_;
  std::function<void()> beforeWait_;
  std::function<void()> hangup_;
  int epollFd_;
  std::vector<Watched> watched_;  // what the kernel's set holds
  std::vector<Watched> wanting_;  // scratch, its capacity kept
  uint64_t steps_ = 0;
  int signalFd_ = -1;
  bool hangupPending_ = false;
  bool hangupRunning_ = false;
};

}  // namespace tangloom
