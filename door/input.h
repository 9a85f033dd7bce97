// SPDX-License-Identifier: MIT
// Key input: the line input that waits on the caller and the sysop at once,
// the inactivity watch with its line refresh, and the two continue prompts.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "door/callinfo.h"
#include "door/charset_probe.h"
#include "door/line_editor.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/pump.h"

namespace tangloom {

class DoorPrinter;
class DoorSupervisor;

/// What the line input works with.
struct InputLinks {
  CallInfo& call;  // the line refresh marks the call remote again
  DoorPrinter& printer;
  EventPump& pump;  // and its clock
  Console& console;
  /// The door's line (none before it is opened, and on a local call).
  SerialLine* const& line;
  const LineSettings& lineSettings;
  /// The sysop's keys, the lost carrier.
  DoorSupervisor& supervisor;
  /// Seconds of the day at a reading of the steady clock.
  std::function<double(double)> secondsAt;
  /// The orderly end of the call (the keyboard time-out); it does not return.
  std::function<void(std::string_view)> exit;
  /// The error trap for a line that cannot be opened again; it does not
  /// return.
  std::function<void(const FileError&)> trap;
};

class DoorInput {
 public:
  explicit DoorInput(InputLinks links) : links_(std::move(links)) {}
  DoorInput(const DoorInput&) = delete;
  DoorInput& operator=(const DoorInput&) = delete;

  /// Leaves the text typed in `InputText`, "-1" when its own time-out ran out.
  /// A short loop that feeds the keys of both sides to a LineEditor and
  /// shows what it echoes.
  void InputLine(int maxLen, double timeoutSeconds, int fg, int bg);
  void CheckIdle(double lastActivity);
  void PressEnter();
  void PressEnterOrExit();

  const std::string& InputText() const { return inputText_; }
  void SetInputText(std::string text) { inputText_ = std::move(text); }

  /// Seconds of the day of the caller's or the sysop's last key.
  double LastActivity() const { return lastActivity_; }
  void SetLastActivity(double secondsOfDay) { lastActivity_ = secondsOfDay; }
  int16_t IdleLimitSeconds() const { return idleLimitSeconds_; }
  void SetIdleLimitSeconds(int16_t seconds) { idleLimitSeconds_ = seconds; }
  /// One shot: the next ENTER ends the input without a line break.
  int16_t NoEnterEcho() const { return noEnterEcho_; }
  void SetNoEnterEcho(int16_t flag) { noEnterEcho_ = flag; }
  /// While set, the sysop's ESC ends the input with the text "\x1b".
  int16_t EscapeEndsInput() const { return escapeEndsInput_; }
  void SetEscapeEndsInput(int16_t flag) { escapeEndsInput_ = flag; }

  /// Makes the open `InputLine` return at once with an empty `InputText`
  /// (the puzzle timer uses it).
  void AbandonInput() { abandonInput_ = true; }
  /// After a chat: an open input starts again with an empty text and its
  /// full time.
  void StartAgain() { ++restarts_; }
  int Restarts() const { return restarts_; }

  /// One step of waiting, until input or `deadline` (Monotonic): local keys
  /// are taken in, sysop keys handled at once, the rest queued for the input;
  /// the caller's bytes (remote call) are queued for the input too.
  void WaitStep(double deadline);
  /// The next queued local key that is not a sysop key.
  std::optional<Key> TakeLocalKey();
  /// A wait of whole seconds that a local key ends early; true when a key did.
  bool WaitSeconds(double seconds);

  /// From now on the caller's cursor-position reports are taken out of what
  /// the input reads (a late or repeated one too).
  void WatchCursorReports() { reports_.emplace(); }
  /// The latest report that came, once.
  std::optional<CursorReport> TakeCursorReport() { return std::exchange(lastReport_, {}); }

 private:
  /// CheckIdle at `now` (SecondsNow); true when it waited (a line refresh).
  bool CheckIdleAt(double lastActivity, double now);

  struct EchoColours {
    int fg;
    int bg;
  };
  /// One reading of the clock, with the pump's steps when it was taken.
  struct Reading {
    double monotonic = 0;
    double now = 0;  // SecondsAt(monotonic)
    uint64_t steps = 0;
  };
  EditOutcome RunInput(LineEditor& editor, const std::function<void()>& begin, EchoColours colours);
  Reading ReadClock() const;
  /// The moment (Monotonic) at which the wait must end to act on a limit.
  double NextWake(const LineEditor& editor, const Reading& reading) const;
  /// A local key: the sysop's adjustments, or a key for the editor.
  EditOutcome LocalKey(LineEditor& editor, const Key& key, EchoColours colours);
  EditOutcome Edit(LineEditor& editor, const EditKey& key, EchoColours colours);
  void Show(const EchoAction& action, EchoColours colours);

  double SecondsNow() const { return links_.secondsAt(links_.pump.clock().Monotonic()); }

  InputLinks links_;
  std::string inputText_;
  double lastActivity_ = 0;
  int16_t idleLimitSeconds_ = 0;
  int16_t noEnterEcho_ = 0;
  int16_t escapeEndsInput_ = 0;
  bool abandonInput_ = false;
  int restarts_ = 0;
  std::deque<Key> localKeys_;
  std::deque<uint8_t> callerBytes_;  // taken off the line while waiting, in order
  std::vector<EchoAction> echo_;     // of one key, its capacity kept
  std::optional<CursorReportFilter> reports_;
  std::optional<CursorReport> lastReport_;
};

}  // namespace tangloom
