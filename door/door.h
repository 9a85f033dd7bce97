// Door services: everything the game needs to live inside a BBS call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "door/callinfo.h"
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
};

class Door {
 public:
  explicit Door(const DoorPlatform& platform);
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  CallInfo call;

  // ---- Start-up and configuration (start.cc) ----
  /// Reads the command line and the configuration, runs the drop-file reader,
  /// opens the line, switches the sysop keys and the tick on, clears the screens.
  void DoorStart(const DoorOptions& options);
  int16_t irqNumber = 0;

  // ---- Console output (print.cc) ----
  void DoorPrint(std::string_view text, int fg, int bg, int blink, int beep, int row, int col,
                 int newline, int centre, int caseMode);
  void LineBreaks(int count);
  void ClearScreen();
  int16_t CursorRow = 1;
  int16_t CursorCol = 1;
  int16_t NoColourCodes = 0;

  // ---- Key input (input.cc) ----
  void InputLine(int maxLen, double timeoutSeconds, int fg, int bg);
  void CheckIdle(double lastActivity);
  void PressEnter();
  void PressEnterOrExit();
  std::string InputText;
  double LastActivity = 0;
  int16_t IdleLimitSeconds = 0;
  int16_t NoEnterEcho = 0;
  int16_t EscapeEndsInput = 0;

  // ---- Display files (showfile.cc) ----
  /// Trims `name` in place, as the caller's variable is left trimmed.
  void ShowFile(std::string& name, int pauseAtEnd);
  void ShowFile(std::string_view name, int pauseAtEnd);

  // ---- Status line (status.cc) ----
  void UpdateTimeLeft();
  void DrawStatusLine();
  void ShowStatusHelp();
  int16_t StatusHelpShown = 0;
  int16_t DoorStartMinute = 0;
  int16_t TimeAdjustMinutes = 0;

  // ---- Supervision and sysop keys (supervision.cc) ----
  void SupervisionTick();
  [[noreturn]] void CarrierLost();
  void SysopChat();
  void DosShell();
  void ToggleDisplay();
  /// A local key while the sysop keys are live: true when it was a sysop key
  /// (handled here), false when it belongs to the input.
  bool HandleSysopKey(const Key& key);
  /// SIGHUP and SIGTERM from the BBS are taken as a lost carrier.
  void InstallHangupHandler();

  // ---- Exit (exit.cc) ----
  [[noreturn]] void DoorExit(std::string_view mode);

  // ---- Error trap and log (errors.cc) ----
  [[noreturn]] void ErrorTrap();
  [[noreturn]] void LogErrorAndEnd(int code, int32_t location);
  /// Records a door-services failure and runs the error trap.
  [[noreturn]] void TrapFailure(const FileError& failure);
  int16_t errorCode = 0;
  int32_t errorLocation = 0;

  // ---- Shared machinery (door.cc) ----
  Clock& clock() { return platform_.clock; }
  Console& console() { return platform_.console; }
  Screen& screen() { return platform_.console.screen(); }
  EventPump& pump() { return platform_.pump; }
  ChildRunner& children() { return platform_.children; }
  SerialLine* line() { return line_; }
  double SecondsNow() const { return platform_.clock.Now().SecondsOfDay(); }

  /// Sends to the caller unless the call is local or the line is closed; a
  /// carrier lost while sending runs `CarrierLost` when the event is armed.
  void Send(std::string_view bytes);
  bool carrierEventArmed = false;

  /// One step of waiting, until input or `deadline` (Monotonic): local keys
  /// are taken in, sysop keys handled at once, the rest queued for the input;
  /// the caller's bytes (remote call) are queued for the input too.
  void WaitStep(double deadline);
  /// The next queued local key that is not a sysop key.
  std::optional<Key> TakeLocalKey();
  /// A wait of whole seconds that a local key ends early; true when a key did.
  bool WaitSeconds(double seconds);

  /// A message only the local screen carries: written on the local screen at
  /// the local cursor (when the display is on) and handed to the console's
  /// local-message channel (standard error when headless).
  void LocalLine(std::string_view text, int fg, int bg);

  /// Runs "tglaux MODE" and waits for it; the result is not examined.
  void RunUtility(const std::string& mode);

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
  /// Makes the open `InputLine` return at once with an empty `InputText`
  /// (the puzzle timer uses it).
  void AbandonInput() { abandonInput_ = true; }

  /// Opens the line for a remote call with the start-up settings.
  void OpenLine();
  /// Sysop keys and the tick switched on (start-up step 12 and 13).
  void StartSupervision();

  // State shared between the modules.
  bool sysopKeysOn = false;
  bool chatOpen = false;
  int chatCount = 0;  // bumped by every chat; an open input starts again after one
  DoorOptions options;
  LineSettings lineSettings;
  bool inErrorTrap = false;

 private:
  DoorPlatform platform_;
  SerialLine* line_ = nullptr;
  std::deque<Key> localKeys_;
  std::deque<uint8_t> callerBytes_;  // taken off the line while waiting, in order
  TimerId tickTimer_ = 0;
  TimerId puzzleTimer_ = 0;
  double puzzleSeconds_ = 0;
  std::function<void()> puzzleExpiry_;
  bool abandonInput_ = false;
  friend class DoorInternals;
};

}  // namespace tangloom
