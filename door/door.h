// SPDX-License-Identifier: MIT
// Door services: everything the game needs to live inside a BBS call. The
// door owns the call record and its three parts (printer, input, supervisor)
// and hands them out.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "door/callinfo.h"
#include "door/input.h"
#include "door/printer.h"
#include "door/supervisor.h"
#include "platform/children.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/program_end.h"
#include "platform/pump.h"

namespace tangloom {

/// What main hands the door: the platform seams.
struct DoorPlatform {
  Clock& clock;
  Console& console;
  EventPump& pump;
  ChildRunner& children;
  /// Makes the caller's line for a remote call (the door owns nothing of it:
  /// the returned line lives as long as the door).
  std::function<SerialLine*(const LineChoice&)> makeLine;
};

/// What main learned from the door's command line.
struct DoorOptions {
  std::string commandTail;  // after the options, joined by single blanks
  LineChoice line;          // --line, --telnet, --utf8
  bool lineGiven = false;   // --line was given: the call is remote whatever the drop file says
  int dosMajorVersion = 7;  // the platform reports 3 or later; tests may pretend otherwise
  std::string dropFile;     // --dropfile: stands in for line 1 of the door configuration
  bool alias = false;       // --alias: the caller's handle, where the drop file has one
};

class Door {
 public:
  explicit Door(const DoorPlatform& platform);
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  CallInfo call;
  /// Runs once when the carrier is lost, before the exit and with nothing
  /// sent to the caller: the game keeps a game cut short there if asked to.
  std::function<void()> onCarrierLost;

  DoorPrinter& printer() { return printer_; }
  DoorInput& input() { return input_; }
  DoorSupervisor& supervisor() { return supervisor_; }

  /// Reads the command line and the configuration, runs the drop-file reader,
  /// opens the line, switches the sysop keys and the tick on, clears the screens.
  void DoorStart(const DoorOptions& options);
  /// The one orderly end of a call: goodbye (mode "Y"), write-back, a pending
  /// failure logged, the line closed.
  [[noreturn]] void DoorExit(std::string_view mode);

  /// Trims `name` in place, as the caller's variable is left trimmed.
  void ShowFile(std::string& name, int pauseAtEnd);
  void ShowFile(std::string_view name, int pauseAtEnd);

  [[noreturn]] void ErrorTrap();
  [[noreturn]] void LogErrorAndEnd(int code, int32_t location);
  /// Records a door-services failure, tells the sysop's log which file failed
  /// (`hint`: what the file is for, or the likely fix), runs the error trap.
  [[noreturn]] void TrapFailure(const FileError& failure, std::string_view hint = {});
  /// The sysop's log line for the failure the trap is about to show; written
  /// after the trap's own text.
  void SetSysopNote(std::string line) { sysopNote_ = std::move(line); }
  /// A failure the exit path logs when it runs.
  void SetPendingError(int16_t code, int32_t location) {
    errorCode_ = code;
    errorLocation_ = location;
  }
  int16_t ErrorCode() const { return errorCode_; }
  int32_t ErrorLocation() const { return errorLocation_; }

  /// Runs "tglaux MODE" and waits for it; the result is not examined.
  void RunUtility(const std::string& mode);

  /// Opens the line for a remote call with the start-up settings.
  void OpenLine();
  const DoorOptions& options() const { return options_; }
  /// The drop file's path as the configuration or --dropfile wrote it.
  const std::string& DropPathAsGiven() const { return dropPathAsGiven_; }
  void SetLineChoice(const LineChoice& line) { options_.line = line; }
  int16_t irqNumber() const { return irqNumber_; }
  void SetIrqNumber(int16_t irq) { irqNumber_ = irq; }
  const LineSettings& lineSettings() const { return lineSettings_; }

  Clock& clock() { return platform_.clock; }
  Console& console() { return platform_.console; }
  Screen& screen() { return platform_.console.screen(); }
  EventPump& pump() { return platform_.pump; }
  ChildRunner& children() { return platform_.children; }
  SerialLine* line() { return line_; }
  /// Seconds of the day, measured on the steady clock from the wall clock's
  /// reading when the door began: a wall clock set back or forward (daylight
  /// saving, the sysop) moves no elapsed time. Past midnight it goes on
  /// beyond 86,400, so differences never wrap.
  double SecondsNow() const { return SecondsAt(platform_.clock.Monotonic()); }
  /// SecondsNow() at the reading `monotonic` of the steady clock.
  double SecondsAt(double monotonic) const {
    return startSecondsOfDay_ + (monotonic - startMonotonic_);
  }
  /// The minute of SecondsNow() (it too goes on past 1439 after midnight).
  int MinuteNow() const { return static_cast<int>(std::floor(SecondsNow() / 60)); }
  /// A local key ends the wait early; true when one did.
  bool WaitSeconds(double seconds) { return input_.WaitSeconds(seconds); }

 private:
  DoorPlatform platform_;
  double startSecondsOfDay_ = platform_.clock.Now().SecondsOfDay();
  double startMonotonic_ = platform_.clock.Monotonic();
  // Before the parts, which are given references to them.
  SerialLine* line_ = nullptr;
  DoorOptions options_;
  std::string dropPathAsGiven_;
  std::string sysopNote_;
  LineSettings lineSettings_;
  DoorPrinter printer_{PrinterLinks{call, line_, platform_.console,
                                    [this] { supervisor_.DrawStatusLine(); },
                                    [this] { supervisor_.CarrierLost(); },
                                    [this] {
                                      const int idle = input_.IdleLimitSeconds();
                                      return idle < 60 ? 300.0 : static_cast<double>(idle);
                                    }}};
  DoorInput input_{InputLinks{call, printer_, platform_.pump, platform_.console, line_,
                              lineSettings_, supervisor_,
                              [this](double monotonic) { return SecondsAt(monotonic); },
                              [this](std::string_view mode) { DoorExit(mode); },
                              [this](const FileError& failure) { TrapFailure(failure); }}};
  DoorSupervisor supervisor_{
      SupervisorLinks{call, printer_, input_, platform_.pump, platform_.console, platform_.children,
                      options_.line, [this] { return SecondsNow(); },
                      [this](std::string_view mode) { DoorExit(mode); }, onCarrierLost}};
  int16_t irqNumber_ = 0;
  int16_t errorCode_ = 0;
  int32_t errorLocation_ = 0;
  bool inErrorTrap_ = false;
};

}  // namespace tangloom
