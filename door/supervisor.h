// SPDX-License-Identifier: MIT
// Call supervision: the 30-second tick, the lost carrier, the status area,
// the sysop's keys with chat, the shell, the caller's time and level, and the
// game's puzzle timer that a chat holds.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>

#include "door/callinfo.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/pump.h"

namespace tangloom {

class DoorInput;
class DoorPrinter;

/// What the supervisor drives and reads.
struct SupervisorLinks {
  CallInfo& call;
  DoorPrinter& printer;
  DoorInput& input;
  EventPump& pump;  // and its clock
  Console& console;
  ChildRunner& children;
  /// How main was told to reach the caller (the status line shows it).
  const LineChoice& lineChoice;
  /// The door's seconds of the day (on past midnight).
  std::function<double()> secondsNow;
  /// The orderly end of the call; it does not return.
  std::function<void(std::string_view)> exit;
  /// Run once when the carrier is lost, before the exit (empty: nothing).
  std::function<void()>& onCarrierLost;
};

class DoorSupervisor {
 public:
  explicit DoorSupervisor(SupervisorLinks links) : links_(std::move(links)) {}
  DoorSupervisor(const DoorSupervisor&) = delete;
  DoorSupervisor& operator=(const DoorSupervisor&) = delete;

  /// Sysop keys and the tick switched on, the hang-up handler installed.
  void Start();
  void SupervisionTick();
  [[noreturn]] void CarrierLost();
  /// SIGHUP and SIGTERM from the BBS are taken as a lost carrier.
  void InstallHangupHandler();

  /// A local key while the sysop keys are live: true when it was a sysop key
  /// (handled here), false when it belongs to the input.
  bool HandleSysopKey(const Key& key);
  bool SysopKeysOn() const { return sysopKeysOn_; }
  void SysopChat();
  bool ChatOpen() const { return chatOpen_; }
  void DosShell();
  void ToggleDisplay();

  /// The arrow keys during an input: minutes given to the caller (negative:
  /// taken), and levels added to the security level.
  void AdjustTime(int minutes);
  void AdjustLevel(int levels);

  void UpdateTimeLeft();
  void DrawStatusLine();
  void ShowStatusHelp();
  int16_t StatusHelpShown() const { return statusHelpShown_; }
  int16_t DoorStartMinute() const { return doorStartMinute_; }
  void SetDoorStartMinute(int16_t minute) { doorStartMinute_ = minute; }
  /// Minutes the sysop took from the caller (negative: gave).
  int16_t TimeAdjustMinutes() const { return timeAdjustMinutes_; }
  void SetTimeAdjustMinutes(int16_t minutes) { timeAdjustMinutes_ = minutes; }

  /// The game's puzzle countdown: one shot, independent of the supervision
  /// tick. A chat re-arms it in full when it ends.
  void ArmPuzzleTimer(double seconds, std::function<void()> onExpiry);
  void DisarmPuzzleTimer();
  /// For a chat: the armed puzzle timer stops without being forgotten, and
  /// `RearmPuzzleTimer` starts it again with its whole time (nothing happens
  /// when no puzzle timer is armed or held).
  void HoldPuzzleTimer();
  void RearmPuzzleTimer();
  bool PuzzleTimerArmed() const { return puzzleTimer_ != 0; }

 private:
  /// The door's exit, which never returns.
  [[noreturn]] void Exit(std::string_view mode);
  int MinuteNow() const { return static_cast<int>(std::floor(links_.secondsNow() / 60)); }

  SupervisorLinks links_;
  bool sysopKeysOn_ = false;
  bool chatOpen_ = false;
  int16_t statusHelpShown_ = 0;
  int16_t doorStartMinute_ = 0;
  int16_t timeAdjustMinutes_ = 0;
  TimerId tickTimer_ = 0;
  TimerId puzzleTimer_ = 0;
  double puzzleSeconds_ = 0;
  std::function<void()> puzzleExpiry_;
};

}  // namespace tangloom
